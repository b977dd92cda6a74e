// The program's text helpers: conversions between wide and 8-bit text, trimming, case folding and
// case-blind comparison. Every function names its kind, because the kinds are not interchangeable:
// the ANSI code page is not UTF-8, a blank is not white space, and an ordinal comparison (file and
// registry names, switches, class names) is not a locale one (text a person reads and sorts).
//
// Stateless: any thread may call them, and nothing they return needs freeing. The inline part
// (trimming, ASCII letters, Latin-1) is plain C++ without Windows headers, so the pure parsers can
// use it in a native build; the rest goes through the system's code-page and NLS functions.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>

namespace qmo {

// ---- Conversions. Empty text, and text the system cannot convert, give an empty result.

// System ANSI code page (CP_ACP): the network payloads, the update reply, the recent-programs file
// and the built-in configuration. A character without an ANSI form becomes the code page's
// default character.
[[nodiscard]] std::wstring AnsiToWide(std::string_view text);
[[nodiscard]] std::string WideToAnsi(std::wstring_view text);
// UTF-8 (CP_UTF8): names the cabinet marks as UTF-8, and the trace file.
[[nodiscard]] std::wstring Utf8ToWide(std::string_view text);
[[nodiscard]] std::string WideToUtf8(std::wstring_view text);

// Latin-1: each byte as the character of the same value. It cannot fail, so text of unknown origin
// (an exception's message) is never lost, whatever the code page.
[[nodiscard]] inline std::wstring Latin1ToWide(std::string_view text) {
    std::wstring wide;
    wide.reserve(text.size());
    for (char c : text) wide.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
    return wide;
}

// ---- Trimming: every character at or below the blank (U+0020) goes from both ends, that is the
// blank and all control characters (tab, CR, LF, NUL, ...). Other white space (U+00A0, U+3000)
// stays; 8-bit text is compared as unsigned bytes, so no byte above 0x7F is trimmed.

namespace text_detail {
template <typename C>
std::basic_string<C> TrimBlanks(std::basic_string_view<C> text) {
    auto blank = [](C c) { return static_cast<std::make_unsigned_t<C>>(c) <= 0x20; };
    size_t first = 0, last = text.size();
    while (first < last && blank(text[first])) ++first;
    while (last > first && blank(text[last - 1])) --last;
    return std::basic_string<C>(text.substr(first, last - first));
}
} // namespace text_detail

[[nodiscard]] inline std::wstring TrimBlanks(std::wstring_view text) { return text_detail::TrimBlanks(text); }
[[nodiscard]] inline std::string TrimBlanks(std::string_view text) { return text_detail::TrimBlanks(text); }

// ---- Case folding.

// ASCII letters: A-Z become a-z (or the other way round), every other character stays, as the C
// runtime's towlower does in the "C" locale, the only one the program runs in. For texts compared
// with typed text or fixed ASCII names: the search box, extensions, URL schemes, report names.
inline void LowerAsciiLettersInPlace(wchar_t* text, size_t length) noexcept {
    for (size_t i = 0; i < length; ++i)
        if (text[i] >= L'A' && text[i] <= L'Z') text[i] = static_cast<wchar_t>(text[i] + (L'a' - L'A'));
}
[[nodiscard]] inline std::wstring LowerAsciiLetters(std::wstring text) {
    LowerAsciiLettersInPlace(text.data(), text.size());
    return text;
}
[[nodiscard]] inline std::wstring UpperAsciiLetters(std::wstring text) {
    for (wchar_t& c : text)
        if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - (L'a' - L'A'));
    return text;
}

// All letters, by the system's case table (CharLowerBuffW, CharUpperBuffW): for keys that must
// match whatever letters a path or name holds.
[[nodiscard]] std::wstring LowerAllLetters(std::wstring text);
[[nodiscard]] std::wstring UpperAllLetters(std::wstring text);

// ---- Case-blind comparison.

// Ordinal (CompareStringOrdinal, case ignored): code units compared after the system's upper-case
// table, the way the file system and the registry compare names. No locale, no normalisation.
[[nodiscard]] bool SameTextOrdinal(std::wstring_view a, std::wstring_view b) noexcept;

// Locale (CompareStringEx in the user's locale with NORM_IGNORECASE, as lstrcmpiW compares): the
// user's sort rules, so a composed letter equals its decomposed form and ignorable characters are
// ignored. CompareTextLocale gives < 0 when a sorts first, > 0 when b does, and 0 when they are
// equal or the system cannot compare them; SameTextLocale is true only for an answer of equal.
[[nodiscard]] int CompareTextLocale(std::wstring_view a, std::wstring_view b) noexcept;
[[nodiscard]] bool SameTextLocale(std::wstring_view a, std::wstring_view b) noexcept;

} // namespace qmo
