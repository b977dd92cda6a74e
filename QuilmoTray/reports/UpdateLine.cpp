/*
 * Holds update lines to a fixed table of four entries and their program files. The checks nest:
 * ParseUpdateList calls ParseUpdateLine per line, which needs IsUpdateEntryName and IsUpdateURL;
 * IsUpdateURL needs IsPlainFileName, which needs IsDeviceName. A refusal at any step makes the
 * caller return false. The case-insensitive comparisons fold only A-Z, so any other letter must
 * match exactly, and entry names are compared exactly.
 */
#include "reports/UpdateLine.h"

#include <array>
#include <utility>

namespace qmo {

namespace {

// C0 controls, DEL and the C1 range 0x80-0x9F.
bool IsControl(wchar_t c) { return c < 0x20 || (c >= 0x7F && c < 0xA0); }

wchar_t LowerAscii(wchar_t c) { return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c; }

bool SameAsciiIgnoringCase(std::wstring_view a, std::wstring_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    return true;
}

bool StartsWithIgnoreCase(std::wstring_view text, std::wstring_view prefix) {
    return text.size() >= prefix.size() && SameAsciiIgnoringCase(text.substr(0, prefix.size()), prefix);
}

// The last path segment, without the query: the name the download is saved under.
std::wstring_view FileNameOfURL(std::wstring_view url) {
    const size_t query = url.find(L'?');
    if (query != std::wstring_view::npos) url = url.substr(0, query);
    const size_t slash = url.rfind(L'/');
    return slash == std::wstring_view::npos ? url : url.substr(slash + 1);
}

constexpr std::array<std::pair<std::wstring_view, std::wstring_view>, 4> kEntries = {{
    {L"TRAYAPP", L"QuilmoTray.exe"},
    {L"DESKDLL", L"QuilmoDesk.dll"},
    {L"DESKDLL64", L"QuilmoDesk64.dll"},
    {L"TRAYAPP64", L"QuilmoTray64.exe"},
}};

} // namespace

bool TUpdateLine::IsCabinet() const {
    // Longer than 4, so ".cab" alone is no cabinet, while "A.CAB" is one.
    return FileName.size() > 4 &&
        SameAsciiIgnoringCase(std::wstring_view(FileName).substr(FileName.size() - 4), L".cab");
}

bool IsUpdateEntryName(std::wstring_view name) { return !UpdateEntryTarget(name).empty(); }

std::wstring_view UpdateEntryTarget(std::wstring_view entry) {
    // Exact match, so "trayapp" names no entry and gives the empty view.
    for (const auto& [name, target] : kEntries)
        if (entry == name) return target;
    return {};
}

bool IsDeviceName(std::wstring_view name) {
    // Windows reads the part before the first dot, trailing blanks dropped, as the device.
    std::wstring_view base = name.substr(0, name.find(L'.'));
    while (!base.empty() && base.back() == L' ') base.remove_suffix(1);
    // For example "nul .txt" leaves "nul", and "COM1.exe" leaves "COM1".
    for (std::wstring_view device : {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$", L"CLOCK$"})
        if (SameAsciiIgnoringCase(base, device)) return true;
    // Exactly four characters, so "COM10" is not taken for a device.
    if (base.size() == 4 && (StartsWithIgnoreCase(base, L"COM") || StartsWithIgnoreCase(base, L"LPT"))) {
        // COM0-9 and LPT0-9, and the superscript digits Windows also accepts.
        const wchar_t digit = base[3];
        return (digit >= L'0' && digit <= L'9') || digit == L'\u00B9' || digit == L'\u00B2' || digit == L'\u00B3';
    }
    return false;
}

bool IsPlainFileName(std::wstring_view name) {
    if (name.empty() || name.size() > 255 || name == L"." || name == L"..") return false;
    // Any "..", also inside a name such as "a..b", is refused.
    if (name.find(L"..") != std::wstring_view::npos) return false;
    for (wchar_t c : name) {
        if (IsControl(c)) return false;
        // Folder separators, the drive and stream colon, wildcards, the quote and the redirection
        // characters.
        if (std::wstring_view(L"\\/:*?\"<>|").find(c) != std::wstring_view::npos) return false;
    }
    // Windows drops a trailing dot or blank when it creates a file, so the name created would
    // differ from the one checked.
    return name.back() != L'.' && name.back() != L' ' && !IsDeviceName(name);
}

bool IsUpdateURL(std::wstring_view url) {
    size_t scheme = 0;
    if (StartsWithIgnoreCase(url, L"http://")) scheme = 7;
    else if (StartsWithIgnoreCase(url, L"https://")) scheme = 8;
    else return false;
    for (wchar_t c : url)
        if (IsControl(c) || c == L' ' || c == L'"' || c == L'#' || c == L'\\') return false;
    // scheme is the length of the prefix, so the search for the first path slash starts at the
    // host.
    const size_t slash = url.find(L'/', scheme);
    // A host, then a path: "http:///x" and "http://host" name no file.
    if (slash == std::wstring_view::npos || slash == scheme) return false;
    const std::wstring_view host = url.substr(scheme, slash - scheme);
    // A "?" in the host would start the query there, and FileNameOfURL would take its name from
    // the wrong part.
    if (host.find(L'?') != std::wstring_view::npos) return false;
    return IsPlainFileName(FileNameOfURL(url));
}

bool ParseUpdateLine(std::wstring_view text, TUpdateLine& line) {
    const size_t eq = text.find(L'=');
    // The first "=" splits, so the URL may hold "=" in its query.
    if (eq == std::wstring_view::npos) return false;
    const std::wstring_view entry = text.substr(0, eq), url = text.substr(eq + 1);
    if (!IsUpdateEntryName(entry) || !IsUpdateURL(url)) return false;
    TUpdateLine parsed;
    parsed.Entry.assign(entry);
    parsed.URL.assign(url);
    parsed.FileName.assign(FileNameOfURL(url));
    parsed.Target.assign(UpdateEntryTarget(entry));
    // A file that is no cabinet is the program file itself; under another name it would be
    // installed as something else than what the entry stands for.
    if (!parsed.IsCabinet() && !SameAsciiIgnoringCase(parsed.FileName, parsed.Target)) return false;
    line = std::move(parsed);
    return true;
}

bool ParseUpdateList(std::wstring_view text, std::wstring_view separator, std::vector<TUpdateLine>& lines) {
    lines.clear();
    // An empty separator is found at every position, so the split would never advance.
    if (separator.empty()) return false;
    // Only one trailing separator is dropped: with "#", a list ending in "##" keeps one "#", and
    // the empty line after it refuses the whole list.
    if (text.size() >= separator.size() && text.substr(text.size() - separator.size()) == separator)
        text.remove_suffix(separator.size());
    if (text.empty()) return false;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find(separator, start);
        TUpdateLine line;
        bool ok = ParseUpdateLine(
            text.substr(start, end == std::wstring_view::npos ? std::wstring_view::npos : end - start), line);
        // Two lines of one entry: which file would be installed would depend on their order.
        for (const TUpdateLine& earlier : lines)
            if (ok && earlier.Entry == line.Entry) ok = false;
        if (!ok) {
            lines.clear();
            return false;
        }
        lines.push_back(std::move(line));
        if (end == std::wstring_view::npos) return true;
        start = end + separator.size();
    }
}

} // namespace qmo
