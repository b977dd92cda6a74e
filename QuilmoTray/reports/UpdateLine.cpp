#include "reports/UpdateLine.h"

#include <array>

namespace {

bool IsControl(wchar_t c) { return c < 0x20 || (c >= 0x7F && c < 0xA0); }

bool StartsWithIgnoreCase(std::wstring_view text, std::wstring_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        wchar_t c = text[i];
        if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

// The last path segment, without the query: the name the download is saved under.
std::wstring_view FileNameOfURL(std::wstring_view url) {
    const size_t query = url.find(L'?');
    if (query != std::wstring_view::npos) url = url.substr(0, query);
    const size_t slash = url.rfind(L'/');
    return slash == std::wstring_view::npos ? url : url.substr(slash + 1);
}

} // namespace

bool IsUpdateEntryName(std::wstring_view name) {
    static constexpr std::array<std::wstring_view, 4> kNames = {L"TRAYAPP", L"DESKDLL", L"DESKDLL64", L"TRAYAPP64"};
    for (std::wstring_view known : kNames)
        if (name == known) return true;
    return false;
}

bool IsPlainFileName(std::wstring_view name) {
    if (name.empty() || name.size() > 255 || name == L"." || name == L"..") return false;
    if (name.find(L"..") != std::wstring_view::npos) return false;
    for (wchar_t c : name) {
        if (IsControl(c)) return false;
        if (std::wstring_view(L"\\/:*?\"<>|").find(c) != std::wstring_view::npos) return false;
    }
    return name.back() != L'.' && name.back() != L' ';
}

bool IsUpdateURL(std::wstring_view url) {
    size_t scheme = 0;
    if (StartsWithIgnoreCase(url, L"http://")) scheme = 7;
    else if (StartsWithIgnoreCase(url, L"https://")) scheme = 8;
    else return false;
    for (wchar_t c : url)
        if (IsControl(c) || c == L' ' || c == L'"' || c == L'#' || c == L'\\') return false;
    const size_t slash = url.find(L'/', scheme);
    // A host, then a path: "http:///x" and "http://host" name no file.
    if (slash == std::wstring_view::npos || slash == scheme) return false;
    const std::wstring_view host = url.substr(scheme, slash - scheme);
    if (host.find(L'?') != std::wstring_view::npos) return false;
    return IsPlainFileName(FileNameOfURL(url));
}

bool ParseUpdateLine(std::wstring_view text, TUpdateLine& line) {
    const size_t eq = text.find(L'=');
    if (eq == std::wstring_view::npos) return false;
    const std::wstring_view entry = text.substr(0, eq), url = text.substr(eq + 1);
    if (!IsUpdateEntryName(entry) || !IsUpdateURL(url)) return false;
    line.Entry.assign(entry);
    line.URL.assign(url);
    line.FileName.assign(FileNameOfURL(url));
    return true;
}

bool ParseUpdateList(std::wstring_view text, std::wstring_view separator, std::vector<TUpdateLine>& lines) {
    lines.clear();
    if (separator.empty()) return false;
    if (text.size() >= separator.size() && text.substr(text.size() - separator.size()) == separator)
        text.remove_suffix(separator.size());
    if (text.empty()) return false;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find(separator, start);
        TUpdateLine line;
        if (!ParseUpdateLine(text.substr(start, end == std::wstring_view::npos ? std::wstring_view::npos : end - start),
                             line)) {
            lines.clear();
            return false;
        }
        lines.push_back(std::move(line));
        if (end == std::wstring_view::npos) return true;
        start = end + separator.size();
    }
}
