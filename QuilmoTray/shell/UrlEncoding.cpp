/*
 * Converts UTF-16 text to UTF-8, percent-encodes text for URLs and takes the file name out of a
 * URL, using plain standard C++. UrlEncode copies unreserved characters and sends every other
 * character, or surrogate pair, through Utf16ToUtf8. It then writes each resulting byte as %XX.
 */
#include "shell/UrlEncoding.h"

namespace qmo {

namespace {

// Writes the 1 to 4 UTF-8 bytes for the code point. For U+00E9, the 2-byte branch gives
// 0xC0|(0xE9>>6) = 0xC3 and 0x80|(0xE9&0x3F) = 0xA9.
void AppendCodePoint(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

bool IsHighSurrogate(char32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLowSurrogate(char32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

bool IsUnreserved(wchar_t c) {
    if ((c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || (c >= L'0' && c <= L'9')) return true;
    switch (c) {
    case L'!':
    case L'\'':
    case L'(':
    case L')':
    case L'*':
    case L'-':
    case L'.':
    case L'_':
    case L'~':
        return true;
    default:
        return false;
    }
}

} // namespace

std::string Utf16ToUtf8(std::wstring_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t u = static_cast<char32_t>(text[i]);
        if (IsHighSurrogate(u)) {
            if (i + 1 < text.size() && IsLowSurrogate(static_cast<char32_t>(text[i + 1]))) {
                char32_t low = static_cast<char32_t>(text[++i]);
                // For the pair D83D DE00 this gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600,
                // which the 4-byte branch writes.
                AppendCodePoint(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
                continue;
            }
            u = 0xFFFD;
        } else if (IsLowSurrogate(u) || u > 0x10FFFF) {
            u = 0xFFFD;
        }
        AppendCodePoint(out, u);
    }
    return out;
}

std::wstring UrlEncode(std::wstring_view text) {
    static const wchar_t kHex[] = L"0123456789ABCDEF";
    std::wstring out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const wchar_t c = text[i];
        if (IsUnreserved(c)) {
            out += c;
            continue;
        }
        // A pair is encoded as one code point, so take both units together.
        size_t units = 1;
        // A lone surrogate stays one unit. Utf16ToUtf8 turns it into U+FFFD, which is written as
        // %EF%BF%BD.
        if (IsHighSurrogate(static_cast<char32_t>(c)) && i + 1 < text.size() &&
            IsLowSurrogate(static_cast<char32_t>(text[i + 1])))
            units = 2;
        for (unsigned char b : Utf16ToUtf8(text.substr(i, units))) {
            out += L'%';
            out += kHex[b >> 4];
            out += kHex[b & 0x0F];
        }
        // The loop's own increment then moves past the low surrogate that was already encoded.
        i += units - 1;
    }
    return out;
}

// A URL without '/' is kept whole up to its first '?'. A URL without '?' is kept whole after its
// last '/'.
std::wstring UrlFileName(std::wstring_view url) {
    const size_t slash = url.rfind(L'/');
    if (slash != std::wstring_view::npos) url.remove_prefix(slash + 1);
    const size_t query = url.find(L'?');
    if (query != std::wstring_view::npos) url = url.substr(0, query);
    return std::wstring(url);
}

} // namespace qmo
