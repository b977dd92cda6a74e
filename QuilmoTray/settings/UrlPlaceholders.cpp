/*
 * Fills placeholders in URL text. ReplacePlaceholder walks the text once, at each position copying
 * either the whole value (on a case-blind match) or a single character. FillUrlPlaceholders chains
 * five such passes. FillSearchQuery swaps only the first exact "%QUERY%" for the URL-encoded
 * query.
 */
#include "settings/UrlPlaceholders.h"

#include "shell/UrlEncoding.h"

namespace qmo {

namespace {

wchar_t UpperAscii(wchar_t c) { return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - L'a' + L'A') : c; }

bool StartsWithNoCase(std::wstring_view text, std::wstring_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (UpperAscii(text[i]) != UpperAscii(prefix[i])) return false;
    return true;
}

} // namespace

std::wstring ReplacePlaceholder(std::wstring_view text, std::wstring_view pattern, std::wstring_view value) {
    if (pattern.empty()) return std::wstring(text);
    std::wstring result;
    size_t i = 0;
    while (i < text.size()) {
        // A match consumes the whole pattern, so scanning resumes after it and the inserted value
        // is never searched again: "a%cfg%b" with value "%CFG%" gives "a%CFG%b".
        if (StartsWithNoCase(text.substr(i), pattern)) {
            result += value;
            i += pattern.size();
        } else {
            result += text[i++];
        }
    }
    return result;
}

std::wstring FillUrlPlaceholders(std::wstring_view url, const TUrlPlaceholderValues& values) {
    std::wstring result = ReplacePlaceholder(url, L"%TBID%", values.TBID);
    // Each pass runs over the previous pass's output, so a value that holds a later placeholder
    // name, such as a TBID containing "%IWK%", is filled in by the later pass.
    result = ReplacePlaceholder(result, L"%CFG%", values.CFG);
    result = ReplacePlaceholder(result, L"%CFGID%", values.CFG);
    result = ReplacePlaceholder(result, L"%CFG_ID%", values.CFG);
    return ReplacePlaceholder(result, L"%IWK%", values.IWK);
}

std::wstring FillSearchQuery(std::wstring_view urlTemplate, std::wstring_view query) {
    std::wstring url(urlTemplate);
    const size_t at = url.find(L"%QUERY%");
    // 7 is the length of "%QUERY%"; find is case-sensitive, so "%query%" stays as it is.
    if (at != std::wstring::npos) url.replace(at, 7, UrlEncode(query));
    return url;
}

} // namespace qmo
