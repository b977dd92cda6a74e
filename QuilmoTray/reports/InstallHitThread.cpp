/*
 * Builds the install or uninstall report URL on the constructing thread and posts it on the worker
 * thread; the placeholder replacement defined here is also used by the daily report.
 */
#include "reports/InstallHitThread.h"

#include "net/HTTPPostQuery.h"
#include "reports/CryptURL.h"
#include "settings/Settings.h"
#include "settings/StringHash.h"
#include "sysutil/TextUtils.h"

#include "UniqueHandle.h"

namespace qmo {

std::wstring ReplaceTextIgnoreCase(const std::wstring& text, const std::wstring& pattern, const std::wstring& value) {
    if (pattern.empty()) return text;
    const std::wstring lowText = LowerAsciiLetters(text), lowPattern = LowerAsciiLetters(pattern);
    std::wstring result;
    size_t pos = 0;
    for (;;) {
        // Offsets found in the lowered copy index the original text, so only the matches change
        // and the rest keeps its case.
        const size_t hit = lowText.find(lowPattern, pos);
        if (hit == std::wstring::npos) break;
        result.append(text, pos, hit - pos).append(value);
        // The search resumes after the match, so a value holding the pattern is not replaced
        // again: "%cr%x%CR%" with "A" gives "AxA".
        pos = hit + pattern.size();
    }
    result.append(text, pos, std::wstring::npos);
    return result;
}

TInstallHitThread::TInstallHitThread(const std::wstring& urlTemplate, bool install) : FInstall(install) {
    // Without a template or settings the URL stays empty and Execute posts nothing.
    if (urlTemplate.empty() || !Settings) return;
    TCryptURL crypt;
    crypt.AddParam(L"CFG", Settings->GetCFG());
    crypt.AddParam(L"UID", std::to_wstring(HashString(Settings->GetUID(), true)));
    FReportURL = ReplaceTextIgnoreCase(urlTemplate, L"%CR%", crypt.Build());
    FReportURL = ReplaceTextIgnoreCase(FReportURL, L"%Action%", install ? L"INQMO" : L"UNQMO");
}

void TInstallHitThread::Execute() {
    // Done also when the report throws; the thread base traces what it caught.
    qmo::TScopeExit done([this] { SetDone(); });
    if (!FReportURL.empty()) (void)HTTPPostQuery(FReportURL);
}

} // namespace qmo
