// The bytes of the recent-programs file: byte-order-mark detection, UTF-8 and UTF-16 decoding and
// encoding, line splitting and the "path>count" line shape. Plain C++ without Windows headers so it
// can be built natively and fuzzed; the system ANSI code page is handled by the caller.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qmo {

enum class TMRUEncoding { Ansi, Utf8, Utf16LE, Utf16BE };

struct TMRUText {
    TMRUEncoding Encoding = TMRUEncoding::Ansi;
    std::string AnsiBytes; // TMRUEncoding::Ansi: the bytes after splitting is left to the caller
    std::u16string Text; // the other encodings: the decoded text without its mark
};

// Looks at the byte-order mark; the mark is not part of the decoded text.
TMRUText DecodeMRUBytes(std::string_view bytes);
// The file bytes for a text in an encoding other than ANSI, mark first.
std::string EncodeMRUText(const std::u16string& text, TMRUEncoding encoding);

// Malformed sequences become U+FFFD; never reads past the input.
std::u16string DecodeUtf8(std::string_view bytes);
std::string EncodeUtf8(std::u16string_view text);

// Splits at CR LF, lone CR or lone LF; a final line break does not make an empty last line.
std::vector<std::u16string> SplitMRULines(std::u16string_view text);

struct TMRULine {
    std::u16string Path; // the text before the first '>'; empty when the line has none
    int Count = 0; // the decimal number after it; 0 when it does not parse
};
TMRULine ParseMRULine(std::u16string_view line);
// A decimal integer in the 32-bit range, optionally signed; anything else gives `fallback`.
int ParseMRUCount(std::u16string_view text, int fallback = 0);

} // namespace qmo
