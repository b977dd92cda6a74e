#include "reports/CryptURL.h"

#include "sysutil/TextUtils.h"

#include <chrono>

namespace qmo {

// Shared with whoever decodes the reports (tools/report-decode holds the same bytes); changing
// one entry makes every report unreadable to the service.
const TCryptURL::TKeyTable TCryptURL::KeyTable = {
    0x13, 0xE8, 0x14, 0xF1, 0x3D, 0x16, 0x7B, 0xA0, 0xC7, 0xB2, 0xAC, 0x36, 0xF2, 0x1F, 0x2B, 0x9A, 0xFA, 0x4A, 0x78,
    0xEF, 0x7B, 0xE1, 0xC5, 0x17, 0xA1, 0xA0, 0x0E, 0x52, 0xAC, 0x29, 0xEB, 0x56, 0x2E, 0x19, 0xCD, 0xB6, 0xE6, 0x7F,
    0x4D, 0xBB, 0x4F, 0xBB, 0x74, 0x97, 0xC3, 0x76, 0xB5, 0x54, 0xD8, 0x28, 0xFE, 0x74, 0x04, 0x6F, 0x49, 0x70, 0xF3,
    0x85, 0xC0, 0x35, 0xA4, 0x77, 0x4B, 0x26, 0xF6, 0x4B, 0xCE, 0xDC, 0xF2, 0xAE, 0x08, 0x39, 0x89, 0x70, 0x93, 0x8A,
    0xBF, 0x38, 0x0D, 0x08, 0x96, 0x85, 0xFE, 0xEE, 0x3B, 0xC3, 0x7D, 0xE8, 0x3C, 0x98, 0xBB, 0xF5, 0x14, 0xD5, 0x39,
    0x6A, 0x3F, 0x82, 0xAB, 0xFB, 0x76, 0x39, 0xBA, 0xCE, 0xC3, 0xBA, 0x98, 0x52, 0xBC, 0xD5, 0x99, 0x8C, 0x75, 0x11,
    0xF5, 0xB0, 0xBB, 0xD3, 0x6C, 0x94, 0x67, 0xD6, 0x6C, 0x89, 0x6F, 0xE9, 0x68, 0x47, 0xD5, 0x67, 0x09, 0xE3, 0x66,
    0xAB, 0x41, 0x21, 0xE0, 0xF9, 0x7C, 0x11, 0x31, 0xFB, 0xF9, 0xC8, 0xCA, 0x24, 0xB8, 0xDC, 0xF1, 0xD2, 0x57, 0x2E,
    0x28, 0x3A, 0x02, 0xBB, 0xC1, 0xF9, 0xD0, 0x39, 0x26, 0xF6, 0xF5, 0xF5, 0xA5, 0x22, 0x27, 0x88, 0xB2, 0xAC, 0x5A,
    0x8E, 0xD1, 0x2F, 0x9F, 0xEF, 0x09, 0x75, 0x02, 0x89, 0x0E, 0xD4, 0xB5, 0x2B, 0xCA, 0x85, 0xBC, 0x83, 0x33, 0x1F,
    0x71, 0x31, 0xEB, 0xBB, 0xAF, 0x65, 0x63, 0x23, 0x28, 0xF7, 0xBB, 0x77, 0xED, 0x5A, 0xA8, 0x56, 0xDC, 0x55, 0x7F,
    0x5C, 0x56, 0x80, 0xD5, 0x8F, 0xA5, 0xF4, 0x04, 0xA3, 0xBA, 0xB3, 0xE2, 0x8E, 0xD7, 0x0E, 0x18, 0x06, 0xDD, 0x4F,
    0xFD, 0x53, 0xE9, 0xF7, 0xD2, 0x4C, 0xB0, 0x40, 0xC9, 0x5D, 0xAF, 0x4E, 0x01, 0xA6, 0x59, 0x27, 0xB3, 0x73, 0x35,
    0xA9, 0x4C, 0xC4, 0xEC, 0xC9, 0x0F, 0x29, 0xF0, 0xE9,
};

namespace {

std::wstring Escape(std::wstring_view value) {
    // LF first, so that the LFs the later replacements insert stay single. One pass gives the
    // same result as the three replacements in that order.
    // Only the low byte of a character is sent, so a character above U+00FF whose low byte is a
    // LF, CR or TAB (U+010A, U+FF0D, ...) is escaped as that byte: sent raw, it would end the
    // pair early and make the whole report unreadable.
    std::wstring out;
    out.reserve(value.size());
    for (wchar_t c : value) {
        switch (c & 0xFF) {
        case L'\n':
            out += L"\n1";
            break;
        case L'\r':
            out += L"\n3";
            break;
        case L'\t':
            out += L"\n2";
            break;
        default:
            out.push_back(c);
        }
    }
    return out;
}

// Milliseconds of the steady clock (time since start-up on Windows), wrapping at 32 bits.
std::uint32_t TickCount() {
    using namespace std::chrono;
    return static_cast<std::uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

} // namespace

TCryptURL::TCryptURL(bool useKey) {
    if (useKey) FKey = KeyTable;
}

void TCryptURL::AddParam(std::wstring_view name, std::wstring_view value) {
    std::wstring upper = UpperAsciiLetters(std::wstring(name));
    for (auto& pair : FParams) {
        if (pair.first == upper) {
            pair.second.assign(value);
            return;
        }
    }
    FParams.emplace_back(std::move(upper), std::wstring(value));
}

std::wstring TCryptURL::PlainText() const {
    std::wstring text;
    for (const auto& [name, value] : FParams) {
        text += L'\r';
        text += name;
        text += L'\t';
        text += Escape(value);
    }
    return text;
}

std::uint32_t TCryptURL::Checksum(std::wstring_view text) {
    std::uint32_t sum = 0;
    for (wchar_t c : text) {
        sum += static_cast<std::uint32_t>(c) & 0xFF;
        if (sum > 65535) sum %= 65535;
    }
    return sum;
}

std::wstring TCryptURL::EncodeBase64URL(const std::vector<std::uint8_t>& bytes) {
    static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::wstring out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        const std::uint32_t n = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
        for (int shift = 18; shift >= 0; shift -= 6) out.push_back(static_cast<wchar_t>(kDigits[(n >> shift) & 63]));
    }
    const size_t rest = bytes.size() - i;
    if (rest > 0) {
        const std::uint32_t n = (bytes[i] << 16) | (rest > 1 ? bytes[i + 1] << 8 : 0);
        out.push_back(static_cast<wchar_t>(kDigits[(n >> 18) & 63]));
        out.push_back(static_cast<wchar_t>(kDigits[(n >> 12) & 63]));
        out.push_back(rest > 1 ? static_cast<wchar_t>(kDigits[(n >> 6) & 63]) : L'@');
        out.push_back(L'@');
    }
    return out;
}

std::wstring TCryptURL::Build() { return Build(TickCount()); }

std::wstring TCryptURL::Build(std::uint32_t randomizer) {
    AddParam(L"RANDOMIZER", std::to_wstring(randomizer));
    const std::wstring text = PlainText();
    const std::wstring packed = L"_CRC\t" + std::to_wstring(Checksum(text)) + text;

    // The first byte stays plain; the key runs from its first entry for the second byte on.
    std::vector<std::uint8_t> bytes(packed.size());
    for (size_t i = 0; i < packed.size(); ++i) {
        std::uint8_t b = static_cast<std::uint8_t>(packed[i] & 0xFF);
        if (i > 0) b ^= FKey[(i - 1) % FKey.size()];
        bytes[i] = b;
    }
    return EncodeBase64URL(bytes);
}

} // namespace qmo
