/*
 * Checks the text forms that desktop.ini files use for localized names and module paths, without
 * any system calls. ParseIndirectString splits the "@path,-number" form and hands the number to
 * ParseResourceNumber. IsPlainDrivePath checks the drive prefix, then passes each
 * backslash-separated name to IsPlainName, which refuses reserved characters, trailing dots and
 * blanks, and device names.
 */
#include "shell/IndirectString.h"

#include <climits>

namespace qmo {

namespace {

// Only ASCII a to z are folded, so text with other letters never matches the all-uppercase device
// names.
wchar_t UpperAscii(wchar_t c) { return (c >= L'a' && c <= L'z') ? static_cast<wchar_t>(c - 32) : c; }

bool IsDriveLetter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }

bool SameLettersIgnoringCase(std::wstring_view text, std::wstring_view upper) {
    if (text.size() != upper.size()) return false;
    for (size_t i = 0; i < text.size(); ++i)
        if (UpperAscii(text[i]) != upper[i]) return false;
    return true;
}

// The system maps these names to devices in any folder and with any extension ("nul.txt"), and
// with blanks before the extension; COM and LPT also with the superscript digits one to three.
bool IsDeviceName(std::wstring_view name) {
    // Only the part before the first dot counts and trailing blanks are cut: "nul .txt" becomes
    // "nul" and matches.
    name = name.substr(0, name.find(L'.'));
    while (!name.empty() && name.back() == L' ') name.remove_suffix(1);
    for (std::wstring_view device : {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"})
        if (SameLettersIgnoringCase(name, device)) return true;
    // The only four-letter device names left are COM or LPT followed by one digit, so "COM10" and
    // "LPT" fail here.
    if (name.size() != 4 ||
        !(SameLettersIgnoringCase(name.substr(0, 3), L"COM") || SameLettersIgnoringCase(name.substr(0, 3), L"LPT")))
        return false;
    const wchar_t digit = name[3];
    return (digit >= L'0' && digit <= L'9') || digit == L'\u00B9' || digit == L'\u00B2' || digit == L'\u00B3';
}

bool IsPlainName(std::wstring_view name) {
    if (name.empty() || name.back() == L'.' || name.back() == L' ') return false; // "." and ".." end in a dot
    for (wchar_t c : name)
        if (c < 0x20 || c == L'/' || c == L':' || c == L'*' || c == L'?' || c == L'"' || c == L'<' || c == L'>' ||
            c == L'|')
            return false;
    return !IsDeviceName(name);
}

} // namespace

int ParseResourceNumber(std::wstring_view text) {
    size_t i = 0;
    bool negative = false;
    // A lone sign leaves i at the end and gives 0 on the next line.
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) negative = text[i++] == L'-';
    if (i == text.size()) return 0;
    long long value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < L'0' || text[i] > L'9') return 0;
        value = value * 10 + (text[i] - L'0');
        // Checking after each digit stops before the long long can overflow; "2147483648" and
        // "-2147483648" both give 0.
        if (value > INT_MAX) return 0;
    }
    return static_cast<int>(negative ? -value : value);
}

bool ParseIndirectString(std::wstring_view text, TIndirectString& result) {
    const size_t separator = text.find(L",-");
    if (separator == std::wstring_view::npos) return false;
    // Starts at 1 to skip the at sign: "@shell32.dll,-21" gives "shell32.dll" and 21, while "@,-5"
    // gives an empty path.
    result.ModulePath.assign(separator > 1 ? text.substr(1, separator - 1) : std::wstring_view());
    result.Id = ParseResourceNumber(text.substr(separator + 2));
    return true;
}

bool IsPlainDrivePath(std::wstring_view path) {
    // A size under 4 refuses a bare root such as "C:\", which has no name to check.
    if (path.size() < 4 || !IsDriveLetter(path[0]) || path[1] != L':' || path[2] != L'\\') return false;
    for (size_t start = 3;;) {
        const size_t end = path.find(L'\\', start);
        // A doubled or trailing backslash yields an empty name, which IsPlainName refuses.
        if (!IsPlainName(path.substr(start, end == std::wstring_view::npos ? std::wstring_view::npos : end - start)))
            return false;
        if (end == std::wstring_view::npos) return true;
        start = end + 1;
    }
}

} // namespace qmo
