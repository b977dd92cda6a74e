// Report encoding against its decoder, tools/report-decode (run once per fuzzing process through
// report_decode_driver.py, fed one text per input):
//   mode 0  pairs as the program adds them, any 16-bit text in the values: the decoder gives back
//           exactly those pairs (names upper-cased, a repeated name replacing the value in place,
//           each character reduced to its low byte, RANDOMIZER last);
//   mode 1  any pair list behind a correct checksum, scrambled and encoded: the decoder agrees
//           with a plain reading of the list, pair for pair, or both reject it;
//   mode 2  any packed text, scrambled and encoded; mode 3  any text as the encoded form.
// In every mode the decoder answers or rejects; any other exception is a finding.
#include "FuzzSupport.h"

#include "reports/CryptURL.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

using namespace qmo;

namespace {

using TPairs = std::vector<std::pair<std::string, std::string>>;

int ToDecoder = -1;
int FromDecoder = -1;
pid_t DecoderProcess = 0;
std::string Pending; // bytes of the decoder's answers read but not yet used

[[noreturn]] void DecoderEnded() {
    int status = 0;
    if (waitpid(DecoderProcess, &status, 0) == DecoderProcess) {
        if (WIFSIGNALED(status)) std::fprintf(stderr, "the decoder was ended by signal %d\n", WTERMSIG(status));
        else std::fprintf(stderr, "the decoder exited with status %d (traceback above)\n", WEXITSTATUS(status));
    } else {
        std::fprintf(stderr, "the decoder ended (waitpid errno %d, alive %d)\n", errno, kill(DecoderProcess, 0) == 0);
    }
    std::abort();
}

void StartDecoder() {
    int request[2], answer[2];
    if (pipe(request) != 0 || pipe(answer) != 0) std::abort();
    const pid_t pid = fork();
    if (pid < 0) std::abort();
    if (pid == 0) {
        dup2(request[0], 0);
        dup2(answer[1], 1);
        close(request[1]);
        close(answer[0]);
        const std::string root = QMO_SOURCE_ROOT;
        const std::string driver = root + "/tests/fuzz/report_decode_driver.py";
        const std::string decoder = root + "/tools/report-decode";
        execlp("python3", "python3", driver.c_str(), decoder.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    DecoderProcess = pid;
    close(request[0]);
    close(answer[1]);
    ToDecoder = request[1];
    FromDecoder = answer[0];
    std::signal(SIGPIPE, SIG_IGN);
}

std::string Hex(std::string_view bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char b : bytes) {
        out.push_back(kDigits[b >> 4]);
        out.push_back(kDigits[b & 15]);
    }
    return out;
}

std::string Unhex(const std::string& hex) {
    if (hex == "-") return {};
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

// The decoder's pairs, or nothing when it rejects the text.
std::optional<TPairs> Decode(std::string_view encoded) {
    const std::string line = Hex(encoded) + "\n";
    // libFuzzer's timeout watchdog is a SIGALRM, so both directions retry an interrupted call.
    for (size_t done = 0; done < line.size();) {
        const ssize_t n = write(ToDecoder, line.data() + done, line.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) DecoderEnded();
        done += static_cast<size_t>(n);
    }
    size_t end;
    while ((end = Pending.find('\n')) == std::string::npos) {
        char buffer[4096];
        const ssize_t n = read(FromDecoder, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) DecoderEnded();
        Pending.append(buffer, static_cast<size_t>(n));
    }
    const std::string answer = Pending.substr(0, end);
    Pending.erase(0, end + 1);
    if (answer.empty()) DecoderEnded();
    if (answer == "ERR") return std::nullopt;
    FUZZ_CHECK(answer.compare(0, 2, "OK") == 0);
    std::vector<std::string> fields;
    for (size_t start = 3; start <= answer.size();) {
        size_t end = answer.find(' ', start);
        if (end == std::string::npos) end = answer.size();
        fields.push_back(answer.substr(start, end - start));
        start = end + 1;
    }
    TPairs pairs;
    for (size_t i = 0; i + 1 < fields.size(); i += 2) pairs.emplace_back(Unhex(fields[i]), Unhex(fields[i + 1]));
    return pairs;
}

std::string LowBytes(std::wstring_view text) {
    std::string out;
    for (wchar_t c : text) out.push_back(static_cast<char>(c & 0xFF));
    return out;
}

std::uint16_t Sum(std::string_view text) {
    std::uint32_t sum = 0;
    for (unsigned char c : text) {
        sum += c;
        if (sum > 65535) sum %= 65535;
    }
    return static_cast<std::uint16_t>(sum);
}

// What the program sends for packed bytes: scrambled from the second byte on, then encoded.
std::string Seal(std::string_view packed) {
    std::vector<std::uint8_t> bytes(packed.begin(), packed.end());
    for (size_t i = 1; i < bytes.size(); ++i) bytes[i] ^= TCryptURL::KeyTable[(i - 1) % TCryptURL::KeyTable.size()];
    return LowBytes(TCryptURL::EncodeBase64URL(bytes));
}

// A plain reading of the pair list after the checksum: CR name TAB value for every pair, the
// value's LF "1", LF "2" and LF "3" standing for LF, TAB and CR; nothing when it is not that.
std::optional<TPairs> ReadPairList(std::string_view body) {
    TPairs pairs;
    if (body.empty()) return pairs;
    if (body[0] != '\r') return std::nullopt;
    size_t start = 1;
    for (;;) {
        size_t end = body.find('\r', start);
        if (end == std::string_view::npos) end = body.size();
        const std::string_view record = body.substr(start, end - start);
        const size_t tab = record.find('\t');
        if (tab == std::string_view::npos) return std::nullopt;
        std::string value;
        for (size_t i = tab + 1; i < record.size(); ++i) {
            if (record[i] != '\n') {
                value.push_back(record[i]);
                continue;
            }
            if (i + 1 >= record.size()) return std::nullopt;
            const char code = record[++i];
            if (code == '1') value.push_back('\n');
            else if (code == '2') value.push_back('\t');
            else if (code == '3') value.push_back('\r');
            else return std::nullopt;
        }
        pairs.emplace_back(std::string(record.substr(0, tab)), std::move(value));
        if (end == body.size()) return pairs;
        start = end + 1;
    }
}

void CheckProgramPairs(FuzzedDataProvider& data) {
    // The names the program sends, and case variants of them.
    static const char* const kNames[] = {"CFG", "UID", "INS", "CLS", "IS64", "VER", "cfg", "Uid", "randomizer"};
    TCryptURL crypt(true);
    TPairs expected;
    const int count = data.ConsumeIntegralInRange(0, 8);
    for (int i = 0; i < count; ++i) {
        const std::string name = data.PickValueInArray(kNames);
        const std::wstring value = ConsumeWide(data, 64);
        crypt.AddParam(WideFromLatin1(name), value);
        std::string upper = name;
        for (char& c : upper)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        bool replaced = false;
        for (auto& pair : expected)
            if (pair.first == upper) {
                pair.second = LowBytes(value);
                replaced = true;
            }
        if (!replaced) expected.emplace_back(upper, LowBytes(value));
    }
    const std::uint32_t randomizer = data.ConsumeIntegral<std::uint32_t>();
    const std::string encoded = LowBytes(crypt.Build(randomizer));
    bool replaced = false;
    for (auto& pair : expected)
        if (pair.first == "RANDOMIZER") {
            pair.second = std::to_string(randomizer);
            replaced = true;
        }
    if (!replaced) expected.emplace_back("RANDOMIZER", std::to_string(randomizer));

    const std::optional<TPairs> decoded = Decode(encoded);
    if (!decoded || *decoded != expected) {
        std::fprintf(stderr, "encoded %s\nexpected:", encoded.c_str());
        for (const auto& [name, value] : expected) std::fprintf(stderr, " %s=%s", name.c_str(), Hex(value).c_str());
        std::fprintf(stderr, "\ndecoded:");
        if (decoded)
            for (const auto& [name, value] : *decoded) std::fprintf(stderr, " %s=%s", name.c_str(), Hex(value).c_str());
        std::fprintf(stderr, "\n");
    }
    FUZZ_CHECK(decoded.has_value());
    FUZZ_CHECK(*decoded == expected);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    StartDecoder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] & 3) {
    case 0: {
        FuzzedDataProvider provider(data + 1, size - 1);
        CheckProgramPairs(provider);
        break;
    }
    case 1: {
        const std::string packed = "_CRC\t" + std::to_string(Sum(rest)) + std::string(rest);
        const std::optional<TPairs> decoded = Decode(Seal(packed));
        const std::optional<TPairs> plain = ReadPairList(rest);
        // A body that starts with more digits is read as part of the checksum; the plain
        // reading cannot tell, so only a clean start is compared.
        if (!rest.empty() && rest[0] >= '0' && rest[0] <= '9') break;
        FUZZ_CHECK(decoded.has_value() == plain.has_value());
        if (decoded) FUZZ_CHECK(*decoded == *plain);
        break;
    }
    case 2:
        (void)Decode(Seal(rest));
        break;
    default:
        (void)Decode(rest);
        break;
    }
    return 0;
}
