// The placeholders of the URL settings and the search query put into the search URL. Pure text
// logic without Windows headers, so it also builds natively and is fuzzed; the values come from
// the settings. Any thread; never throws but for memory.
#pragma once

#include <string>
#include <string_view>

namespace qmo {

struct TUrlPlaceholderValues {
    std::wstring TBID; // %TBID%
    std::wstring CFG; // %CFG%, %CFGID% and %CFG_ID%
    std::wstring IWK; // %IWK%
};

// Every occurrence of `pattern` replaced by `value`, A-Z compared ignoring case (placeholder
// names are ASCII); the text a replacement inserts is not searched again.
[[nodiscard]] std::wstring ReplacePlaceholder(std::wstring_view text, std::wstring_view pattern,
                                              std::wstring_view value);
// %TBID%, %CFG%, %CFGID%, %CFG_ID% and %IWK% replaced, one after the other in that order.
[[nodiscard]] std::wstring FillUrlPlaceholders(std::wstring_view url, const TUrlPlaceholderValues& values);
// The first "%QUERY%" (this case only) replaced by the percent-encoded query.
[[nodiscard]] std::wstring FillSearchQuery(std::wstring_view urlTemplate, std::wstring_view query);

} // namespace qmo
