#include "reports/UpdateReplyContent.h"

#include "reports/UpdateLine.h"
#include "sysutil/TextUtils.h"
#include "xml/XML.h"
#include "xml/XMLCodePage.h"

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

} // namespace

TUpdateReplyContent ReadUpdateReply(const std::string& reply) {
    TUpdateReplyContent content;
    TXML xml;
    xml.LoadFromString(reply);
    const TXMLTag* result = xml.Root().TagByName(L"ClientResult");
    if (!result || result->AttribValue(L"Status") != "OK") return content;

    TUpdateOffer& offer = content.Offer;
    if (const TXMLTag* vers = result->TagByName(L"Vers")) {
        // The list reaches an elevated process: one line that is not a known entry with a plain
        // download URL (a "#" or line break would smuggle in a line of its own, a drive or share
        // path would make the updater touch files anywhere) and the whole offer is dropped.
        for (int i = 0; i < vers->TagCount(); ++i) {
            const TXMLTag* ver = vers->Tag(i);
            if (ver->Name() != L"Ver") continue;
            const std::wstring text = XMLWiden(ver->AttribValue(L"ENT")) + L"=" + XMLWiden(ver->AttribValue(L"URL"));
            TUpdateLine line;
            if (!ParseUpdateLine(text, line)) {
                offer.UpdateList.clear();
                break;
            }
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
