// The names of the settings: every setting the program reads by name. The accessors of TSettings
// read through this list, the reply's remote settings are checked against it, and the users'
// settings table in the README is held to it by a test.
//
// Pure C++ without Windows headers (the reply's reader, which builds natively, uses it too).
#pragma once

#include <array>
#include <cstddef>

namespace qmo {

enum class TSetting {
    Cfg,
    Tbid,
    WebSearch,
    Trace,
    HighlightedBtns,
    SysOptBtn,
    WinKeyHook,
    Updated32To64,
    UsageReports,
    LastUpdate,
    LastHit,
    InstallDate,
    Uid,
    UrlInstallHit,
    UrlDailyHit,
    UrlSearch,
    UrlSOLP,
    Url24x7LP,
    UrlHYBLP,
    UrlWDLP,
    UrlReview,
    Count
};

// The registry value name of a setting. A setting added above without a name here fails the build
// (a switch over an enumeration must name every enumerator).
[[nodiscard]] constexpr const wchar_t* SettingName(TSetting setting) {
    switch (setting) {
    case TSetting::Cfg:
        return L"CFG";
    case TSetting::Tbid:
        return L"TBID";
    case TSetting::WebSearch:
        return L"WEBSEARCH";
    case TSetting::Trace:
        return L"TRACE";
    case TSetting::HighlightedBtns:
        return L"HIGHLIGHTEDBTNS";
    case TSetting::SysOptBtn:
        return L"SYSOPTBTN";
    case TSetting::WinKeyHook:
        return L"WINKEYHOOK";
    case TSetting::Updated32To64:
        return L"UPDATED32TO64";
    case TSetting::UsageReports:
        return L"USAGEREPORTS";
    case TSetting::LastUpdate:
        return L"LAST_UPDATE";
    case TSetting::LastHit:
        return L"LAST_HIT";
    case TSetting::InstallDate:
        return L"INSTALL_DATE";
    case TSetting::Uid:
        return L"UID";
    case TSetting::UrlInstallHit:
        return L"URL_INSTALLHIT";
    case TSetting::UrlDailyHit:
        return L"URL_DAILYHIT";
    case TSetting::UrlSearch:
        return L"URL_SEARCH";
    case TSetting::UrlSOLP:
        return L"URL_SOLP";
    case TSetting::Url24x7LP:
        return L"URL_24x7LP";
    case TSetting::UrlHYBLP:
        return L"URL_HYBLP";
    case TSetting::UrlWDLP:
        return L"URL_WDLP";
    case TSetting::UrlReview:
        return L"URL_REVIEW";
    case TSetting::Count:
        break;
    }
    return L"";
}

// Every name, in the order of the enumeration.
inline constexpr auto kSettingNames = [] {
    std::array<const wchar_t*, static_cast<size_t>(TSetting::Count)> names{};
    for (size_t i = 0; i < names.size(); ++i) names[i] = SettingName(static_cast<TSetting>(i));
    return names;
}();

} // namespace qmo
