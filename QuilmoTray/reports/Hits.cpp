#include "reports/Hits.h"

#include "reports/InstallHitThread.h"
#include "settings/Settings.h"
#include "sysutil/Trace.h"

#include <windows.h>

#include <memory>

TReportClock ReportClock = nullptr;

double NowDateTime() noexcept {
    SYSTEMTIME st{};
    GetLocalTime(&st);
    FILETIME ft{};
    if (!SystemTimeToFileTime(&st, &ft)) return 0;
    ULARGE_INTEGER t{};
    t.LowPart = ft.dwLowDateTime;
    t.HighPart = ft.dwHighDateTime;
    // FILETIME counts 100 ns from 1 January 1601, which is day -109205 of the 1899 epoch.
    return static_cast<double>(t.QuadPart) / (10000000.0 * 86400.0) - 109205.0;
}

double ReportNow() noexcept { return ReportClock ? ReportClock() : NowDateTime(); }

namespace {

constexpr DWORD kReportWaitMs = 30000;

void SendReport(bool install) noexcept {
    try {
        auto thread = TThread::StartNew<TInstallHitThread>(Settings->GetURLInstallHit(), install);
        if (!WaitDone(thread.get(), kReportWaitMs)) {
            // The transfer cannot be cut short; freeing the thread would wait for it. The one-shot
            // process ends right after this and takes the thread with it.
            (void)thread.release();
        }
    } catch (...) {
        TraceCaught(L"SendReport");
    }
}

}  // namespace

void SendInstallReport() noexcept {
    if (!Settings) return;
    try {
        if (Settings->GetInstallDate() != 0) return;
        const double now = ReportNow();
        Settings->SetInstallDate(now);
        Settings->SetLastUpdate(now);
    } catch (...) {
        TraceCaught(L"SendInstallReport");
        return;
    }
    SendReport(true);
}

void SendUninstallReport() noexcept {
    if (!Settings) return;
    SendReport(false);
}
