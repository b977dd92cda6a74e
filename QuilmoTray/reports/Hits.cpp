#include "reports/Hits.h"

#include "reports/InstallHitThread.h"
#include "settings/Settings.h"
#include "sysutil/Clock.h"
#include "sysutil/Trace.h"

#include <windows.h>

#include <memory>

namespace qmo {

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
        TraceCaught();
    }
}

} // namespace

void SendInstallReport() noexcept {
    if (!Settings) return;
    try {
        if (Settings->GetInstallDate() != 0) return;
        const double now = NowDateTime();
        Settings->SetInstallDate(now);
        Settings->SetLastUpdate(now);
        // The dates serve more than the report (the start menu, the first update offer): they
        // are stored with the reports switched off too.
        if (!Settings->GetUsageReports()) return;
    } catch (...) {
        TraceCaught();
        return;
    }
    SendReport(true);
}

void SendUninstallReport() noexcept {
    if (!Settings) return;
    try {
        if (!Settings->GetUsageReports()) return;
    } catch (...) {
        TraceCaught();
        return;
    }
    SendReport(false);
}

} // namespace qmo
