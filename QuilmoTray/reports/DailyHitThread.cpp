/*
 * Builds and sends the daily usage report on a worker thread and keeps the update offer of its
 * reply. Execute lets the report go only when reports are on and LAST_HIT is a day or more away,
 * and it stores the new LAST_HIT before posting. It encodes the pairs with TCryptURL into the %CR%
 * placeholder and hands a 200 reply to HandleUpdateReply. The version list comes from the FILELIST
 * resource, or from the built-in list when that gives no lines.
 */
#include "reports/DailyHitThread.h"

#include "net/HTTPPostQuery.h"
#include "reports/CryptURL.h"
#include "reports/InstallHitThread.h"
#include "reports/UpdateReply.h"
#include "settings/Settings.h"
#include "settings/StringHash.h"
#include "sysutil/Clock.h"
#include "sysutil/FileOperations.h"
#include "sysutil/FileVersion.h"
#include "sysutil/Registry.h"
#include "sysutil/SystemInfo.h"
#include "sysutil/TextUtils.h"
#include "sysutil/Trace.h"

#include <windows.h>

#include <cfenv>
#include <cmath>

namespace qmo {

std::vector<std::wstring> DefaultReportFileList() {
    return {L"TRAYAPP=QuilmoTray.exe", L"DESKDLL=QuilmoDesk.dll", L"DESKDLL64=QuilmoDesk64.dll",
            L"TRAYAPP64=QuilmoTray64.exe"};
}

std::vector<std::wstring> LoadFileListResource() {
    std::vector<std::wstring> lines;
    HMODULE module = GetModuleHandleW(nullptr);
    HRSRC info = FindResourceW(module, L"FILELIST", MAKEINTRESOURCEW(10) /* RT_RCDATA */);
    if (!info) return lines;
    HGLOBAL data = LoadResource(module, info);
    const DWORD size = SizeofResource(module, info);
    // A failed load or an empty resource gives no lines, and Execute then falls back to the
    // built-in list.
    const char* bytes = data ? static_cast<const char*>(LockResource(data)) : nullptr;
    if (!bytes || size == 0) return lines;
    const std::wstring wide = AnsiToWide(std::string_view(bytes, size));
    size_t start = 0;
    // Splits on CR LF, CR or LF: "A=x" CR LF "B=y" LF gives "A=x" and "B=y". A blank line in
    // between gives an empty line, which BuildVersionList skips because its name is empty.
    while (start < wide.size()) {
        size_t end = wide.find_first_of(L"\r\n", start);
        if (end == std::wstring::npos) end = wide.size();
        lines.push_back(wide.substr(start, end - start));
        start = end;
        if (start < wide.size() && wide[start] == L'\r') ++start;
        if (start < wide.size() && wide[start] == L'\n') ++start;
    }
    return lines;
}

std::wstring BuildVersionList(const std::vector<std::wstring>& fileList, const std::wstring& installFolder) {
    std::wstring result;
    for (const std::wstring& line : fileList) {
        const size_t eq = line.find(L'=');
        const std::wstring name = TrimBlanks(std::wstring_view(line).substr(0, eq));
        // A line without "=" or with a blank name is skipped; the file part is appended to
        // installFolder as it stands.
        if (name.empty() || eq == std::wstring::npos) continue;
        const std::wstring path = installFolder + line.substr(eq + 1);
        if (!IsExistingFile(path)) continue;
        std::wstring version = GetFileVersionText(path);
        // A file that exists but has no version text is still reported, as 0.0.0.0.
        if (version.empty()) version = L"0.0.0.0";
        result += name + L"=" + version + L",";
    }
    return result;
}

long long DaysSinceInstall(double now, double installDate) {
    // nearbyint rounds in the current mode, which is to-nearest-even unless someone changed it.
    const int saved = std::fegetround();
    std::fesetround(FE_TONEAREST);
    // Example: now 45001.75 and installDate 45000.5 give 0.5, which rounds to 0; installDate
    // 44999.5 gives 1.5, which rounds to 2. The saved mode is restored afterwards.
    const long long days = std::llrint(std::floor(now) - installDate);
    std::fesetround(saved);
    return days;
}

void TDailyHitThread::Execute() {
    try {
        UseRegistry32View = true;
        // Results are reset first, so a run that sends nothing or fails leaves an empty list and
        // Silent false.
        UpdateList.clear();
        Silent = false;
        const double now = NowDateTime();
        // Switched off, nothing is sent and LAST_HIT stays: switched on again, the report goes at
        // the next tick. The update offers and remote settings ride on the reply, so they stop too.
        if (Settings && Settings->GetUsageReports() && std::fabs(now - Settings->GetLastHit()) >= 1.0) {
            FileList = LoadFileListResource();
            Settings->SetLastHit(now);
            Sent = true;

            TCryptURL crypt;
            crypt.AddParam(L"CFG", Settings->GetCFG());
            // Only a hash of the UID goes out, as a decimal number.
            crypt.AddParam(L"UID", std::to_wstring(HashString(Settings->GetUID(), true)));
            crypt.AddParam(L"INS", std::to_wstring(DaysSinceInstall(now, Settings->GetInstallDate())));
            crypt.AddParam(L"CLS", L"");
            crypt.AddParam(L"IS64", IsWin64() ? L"1" : L"0");
            if (FileList.empty()) FileList = DefaultReportFileList();
            crypt.AddParam(L"VER", BuildVersionList(FileList, Settings->InstallFolder));

            const std::wstring url = ReplaceTextIgnoreCase(Settings->GetURLDailyHit(), L"%CR%", crypt.Build());
            int error = 0, status = 0;
            const std::wstring reply = HTTPPostQuery(url, &error, &status);
            HttpStatus = status;
            if (!reply.empty() && HttpStatus == 200) {
                TUpdateOffer offer = HandleUpdateReply(WideToAnsi(reply));
                UpdateList = std::move(offer.UpdateList);
                Silent = offer.Silent;
            }
        }
    } catch (...) {
        // Any exception is traced and SetDone is still reached, so the waiting main thread still
        // gets Done.
        TraceCaught();
    }
    SetDone();
}

} // namespace qmo
