// The recent-programs file as read from disk: any bytes decode without reading past them, every
// line is free of line breaks, and a list that is read and saved again in the file's encoding
// reads back as the same lines with the same paths and counts.
#include "FuzzSupport.h"

#include "settings/MRUFormat.h"

#include <string>
#include <vector>

using namespace qmo;

namespace {

// Saving writes every line followed by CR LF, the way the list writes mru.dat.
std::u16string JoinLines(const std::vector<std::u16string>& lines) {
    std::u16string text;
    for (const auto& line : lines) text += line + u"\r\n";
    return text;
}

std::u16string Latin1(std::string_view bytes) {
    std::u16string text;
    for (char c : bytes) text.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const TMRUText decoded = DecodeMRUBytes(bytes);
    // ANSI text goes through the system code page on Windows; read as Latin-1 here, it still
    // gives the line splitting and the line parser every byte value.
    const std::u16string text = decoded.Encoding == TMRUEncoding::Ansi ? Latin1(decoded.AnsiBytes) : decoded.Text;
    FUZZ_CHECK(decoded.Encoding == TMRUEncoding::Ansi || decoded.AnsiBytes.empty());
    const std::vector<std::u16string> lines = SplitMRULines(text);
    std::vector<TMRULine> parsed;
    for (const auto& line : lines) {
        FUZZ_CHECK(line.find_first_of(u"\r\n") == std::u16string::npos);
        parsed.push_back(ParseMRULine(line));
        FUZZ_CHECK(parsed.back().Path.find(u'>') == std::u16string::npos);
        FUZZ_CHECK(line.compare(0, parsed.back().Path.size(), parsed.back().Path) == 0);
    }
    if (decoded.Encoding == TMRUEncoding::Ansi) return 0;

    const std::string saved = EncodeMRUText(JoinLines(lines), decoded.Encoding);
    const TMRUText again = DecodeMRUBytes(saved);
    FUZZ_CHECK(again.Encoding == decoded.Encoding);
    const std::vector<std::u16string> linesAgain = SplitMRULines(again.Text);
    FUZZ_CHECK(linesAgain == lines);
    for (size_t i = 0; i < lines.size(); ++i) {
        const TMRULine line = ParseMRULine(linesAgain[i]);
        FUZZ_CHECK(line.Path == parsed[i].Path && line.Count == parsed[i].Count);
    }
    // A count the list writes back reads as the same number.
    for (const TMRULine& line : parsed) {
        const std::string digits = std::to_string(line.Count);
        FUZZ_CHECK(ParseMRUCount(Latin1(digits), -1) == line.Count);
    }
    return 0;
}
