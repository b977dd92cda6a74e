/*
 * Converts the recent-programs file between bytes and UTF-16 text. DecodeMRUBytes picks the
 * encoding from a leading byte-order mark, and EncodeMRUText writes that mark back, so text can be
 * saved in the encoding it was read with. Text without a mark stays as raw bytes for the caller's
 * ANSI handling. SplitMRULines and ParseMRULine then cut the text into "path>count" lines, and
 * ParseMRUCount gives a fallback rather than failing on a bad number.
 */
#include "settings/MRUFormat.h"

#include <limits>

namespace qmo {

namespace {

constexpr char16_t kReplacement = 0xFFFD;

void AppendCodePoint(std::u16string& out, uint32_t cp) {
    // A code point above U+FFFF becomes a surrogate pair: for U+1F600, 0x1F600 minus 0x10000 is
    // 0xF600, which gives 0xD83D and 0xDE00.
    if (cp >= 0x10000) {
        cp -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
        out.push_back(static_cast<char16_t>(cp));
    }
}

} // namespace

std::u16string DecodeUtf8(std::string_view bytes) {
    std::u16string out;
    out.reserve(bytes.size());
    size_t i = 0;
    const size_t n = bytes.size();
    while (i < n) {
        const unsigned char b = static_cast<unsigned char>(bytes[i]);
        if (b < 0x80) {
            out.push_back(b);
            ++i;
            continue;
        }
        int extra;
        uint32_t cp, min;
        // The lead byte sets how many continuation bytes follow and the least value that count may
        // encode, so overlong forms are caught below.
        if ((b & 0xE0) == 0xC0) {
            extra = 1;
            cp = b & 0x1F;
            min = 0x80;
        } else if ((b & 0xF0) == 0xE0) {
            extra = 2;
            cp = b & 0x0F;
            min = 0x800;
        } else if ((b & 0xF8) == 0xF0) {
            extra = 3;
            cp = b & 0x07;
            min = 0x10000;
        } else {
            // A stray continuation byte, or a lead byte of 0xF8 or above, is one replacement
            // character on its own.
            out.push_back(kReplacement);
            ++i;
            continue;
        }
        size_t j = i + 1;
        bool ok = true;
        for (int k = 0; k < extra; ++k, ++j) {
            if (j >= n || (static_cast<unsigned char>(bytes[j]) & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (static_cast<unsigned char>(bytes[j]) & 0x3F);
        }
        // Overlong forms (C0 80 decodes to 0, below 0x80), values past U+10FFFF and encoded
        // surrogates each become one replacement for all the bytes read.
        if (!ok || cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out.push_back(kReplacement);
            i = j; // a cut-off sequence is one replacement, and the byte that cut it starts afresh
            continue;
        }
        AppendCodePoint(out, cp);
        i = j;
    }
    return out;
}

std::string EncodeUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t cp = text[i];
        // A high half followed by a low half combines: D83D DE00 gives 0x1F600, which is written
        // as the four bytes F0 9F 98 80.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = kReplacement; // a lone half of a pair has no UTF-8 form
        }
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

TMRUText DecodeMRUBytes(std::string_view bytes) {
    TMRUText result;
    auto starts = [&](std::string_view mark) { return bytes.substr(0, mark.size()) == mark; };
    // starts compares at most the input's length, so a file shorter than a mark is never taken for
    // one and falls through to ANSI.
    if (starts("\xEF\xBB\xBF")) {
        result.Encoding = TMRUEncoding::Utf8;
        result.Text = DecodeUtf8(bytes.substr(3));
    } else if (starts("\xFF\xFE") || starts("\xFE\xFF")) {
        // bytes[0] exists here because a two-byte mark has matched.
        const bool little = bytes[0] == '\xFF';
        result.Encoding = little ? TMRUEncoding::Utf16LE : TMRUEncoding::Utf16BE;
        // A trailing odd byte is not a character; drop it rather than read past the end.
        for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
            const auto lo = static_cast<unsigned char>(bytes[little ? i : i + 1]);
            const auto hi = static_cast<unsigned char>(bytes[little ? i + 1 : i]);
            result.Text.push_back(static_cast<char16_t>(lo | (hi << 8)));
        }
    } else {
        result.Encoding = TMRUEncoding::Ansi;
        result.AnsiBytes.assign(bytes);
    }
    return result;
}

std::string EncodeMRUText(const std::u16string& text, TMRUEncoding encoding) {
    switch (encoding) {
    case TMRUEncoding::Utf8:
        return "\xEF\xBB\xBF" + EncodeUtf8(text);
    case TMRUEncoding::Utf16LE:
    case TMRUEncoding::Utf16BE: {
        const bool little = encoding == TMRUEncoding::Utf16LE;
        std::string out = little ? "\xFF\xFE" : "\xFE\xFF";
        out.reserve(2 + text.size() * 2);
        for (char16_t c : text) {
            const char lo = static_cast<char>(c & 0xFF), hi = static_cast<char>(c >> 8);
            out.push_back(little ? lo : hi);
            out.push_back(little ? hi : lo);
        }
        return out;
    }
    // ANSI text is encoded by the caller, so it gives empty bytes here.
    case TMRUEncoding::Ansi:
        break;
    }
    return {};
}

std::vector<std::u16string> SplitMRULines(std::u16string_view text) {
    std::vector<std::u16string> lines;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != u'\r' && text[i] != u'\n') continue;
        lines.emplace_back(text.substr(start, i - start));
        // CR LF counts as one break, so "a\r\nb" gives two lines, not three with an empty one
        // between.
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
        start = i + 1;
    }
    // Text after the last break is a line of its own; a trailing break leaves start at the end and
    // adds nothing.
    if (start < text.size()) lines.emplace_back(text.substr(start));
    return lines;
}

int ParseMRUCount(std::u16string_view text, int fallback) {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
    // Empty text, or a sign alone, is no number and gives the fallback.
    if (i == text.size()) return fallback;
    long long value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < u'0' || text[i] > u'9') return fallback;
        value = value * 10 + (text[i] - u'0');
        // Stopping once the value passes INT_MAX + 1 keeps the long long from overflowing on long
        // digit strings, yet still lets "-2147483648" reach the range check.
        if (value > static_cast<long long>(std::numeric_limits<int>::max()) + 1) return fallback;
    }
    if (negative) value = -value;
    if (value > std::numeric_limits<int>::max() || value < std::numeric_limits<int>::min()) return fallback;
    return static_cast<int>(value);
}

TMRULine ParseMRULine(std::u16string_view line) {
    TMRULine result;
    const size_t sep = line.find(u'>');
    if (sep == std::u16string_view::npos) return result; // no name: such a line names no file
    result.Path.assign(line.substr(0, sep));
    // Only the first '>' splits the line, so anything after it, including a further '>', must be a
    // pure number or the count is 0.
    result.Count = ParseMRUCount(line.substr(sep + 1));
    return result;
}

} // namespace qmo
