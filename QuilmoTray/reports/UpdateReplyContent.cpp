#include "reports/UpdateReplyContent.h"

#include "reports/UpdateLine.h"
#include "settings/Setting.h"
#include "sysutil/TextUtils.h"
#include "xml/XML.h"
#include "xml/XMLCodePage.h"

namespace qmo {

namespace {

// The items of a "ToSet"/"ToDel" text: separated by commas or line breaks (CR LF, CR or LF).
std::vector<std::wstring> SplitItems(const std::wstring& text) {
    std::vector<std::wstring> items;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find_first_of(L",\r\n", start);
        items.push_back(text.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start));
        if (end == std::wstring::npos) break;
        start = end + 1;
        if (text[end] == L'\r' && start < text.size() && text[start] == L'\n') ++start;
    }
    return items;
}

bool StartsWithAsciiIgnoringCase(const std::wstring& text, std::wstring_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        wchar_t c = text[i];
        if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
        wchar_t p = prefix[i];
        if (p >= L'a' && p <= L'z') p = static_cast<wchar_t>(p - L'a' + L'A');
        if (c != p) return false;
    }
    return true;
}

} // namespace

bool IsRemoteSettingChangeAllowed(const TSettingChange& change) {
    // Registry value names ignore case, so "trace" is the same setting.
    const std::wstring name = TrimBlanks(change.Name);
    const auto is = [&name](TSetting setting) {
        const std::wstring_view known = SettingName(setting);
        return name.size() == known.size() && StartsWithAsciiIgnoringCase(name, known);
    };
    // The reports switch is the user's and the administrator's alone, both ways: a reply deleting
    // it would also take away the administrator's machine-wide "no".
    if (is(TSetting::UsageReports)) return false;
    if (change.Delete) return true;
    if (is(TSetting::Trace)) return false;
    if (StartsWithAsciiIgnoringCase(name, L"URL_")) return StartsWithAsciiIgnoringCase(change.Value, L"https://");
    return true;
}

TUpdateReplyContent ReadUpdateReply(const std::string& reply) {
    TUpdateReplyContent content;
    TXML xml;
    xml.LoadFromString(reply);
    const TXMLTag* result = xml.Root().TagByName(L"ClientResult");
    if (!result || result->AttribValue(L"Status") != "OK") return content;

    TUpdateOffer& offer = content.Offer;
    if (const TXMLTag* vers = result->TagByName(L"Vers")) {
        // The list reaches an elevated process. A line without a URL, or for an entry this program
        // does not know, delivers nothing and is passed over. Any other line that is not a known
        // entry with a plain download URL of its own file or a cabinet (a "#" or line break would
        // smuggle in a line of its own, a drive or share path would make the updater touch files
        // anywhere), or a second line for one entry, drops the whole offer.
        std::vector<std::wstring> entries;
        for (int i = 0; i < vers->TagCount(); ++i) {
            const TXMLTag* ver = vers->Tag(i);
            if (ver->Name() != L"Ver") continue;
            const std::wstring entry = XMLWiden(ver->AttribValue(L"ENT")), url = XMLWiden(ver->AttribValue(L"URL"));
            if (url.empty() || !IsUpdateEntryName(entry)) continue;
            const std::wstring text = entry + L"=" + url;
            TUpdateLine line;
            bool ok = ParseUpdateLine(text, line);
            for (const std::wstring& earlier : entries)
                if (earlier == entry) ok = false;
            if (!ok) {
                offer.UpdateList.clear();
                break;
            }
            entries.push_back(entry);
            offer.UpdateList += text + L"\r\n";
        }
    }
    if (!offer.UpdateList.empty()) {
        if (const TXMLTag* silent = result->TagByName(L"Silent")) offer.Silent = TrimBlanks(silent->Text()) == "1";
    }

    const TXMLTag* vars = result->TagByName(L"Vars");
    if (!vars) return content;
    for (int i = 0; i < vars->TagCount(); ++i) {
        const TXMLTag* var = vars->Tag(i);
        const bool set = var->Name() == L"ToSet";
        if (!set && var->Name() != L"ToDel") continue;
        for (const std::wstring& item : SplitItems(XMLWiden(var->Text()))) {
            if (set) {
                const size_t eq = item.find(L'=');
                if (eq == std::wstring::npos || eq == 0) continue;
                content.Changes.push_back({false, item.substr(0, eq), item.substr(eq + 1)});
            } else if (!item.empty()) {
                content.Changes.push_back({true, item, {}});
            }
        }
    }
    return content;
}

} // namespace qmo
