/*
 * Runs the daily report on a worker thread while pumping messages. When the reply lists updates
 * and the stored last update is at least three units of NowDateTime away, it records the time and
 * starts the program elevated with the list, either silently or after a yes answer.
 * UpdateListArgument packs the multi-line list into one quoted argument.
 */
#include "update/DailyCheck.h"

#include "reports/DailyHitThread.h"
#include "settings/Settings.h"
#include "sysutil/Clock.h"
#include "sysutil/Trace.h"
#include "ui/Application.h"

#include <windows.h>

#include <cmath>

namespace qmo {

std::wstring UpdateListArgument(const std::wstring& updateList) {
    std::wstring text;
    for (size_t i = 0; i < updateList.size(); ++i) {
        if (updateList[i] == L'\r' && i + 1 < updateList.size() && updateList[i + 1] == L'\n') {
            // For example, "a\r\nb" becomes "\"a#b\""; a lone CR or LF is kept as it is.
            text += L'#';
            ++i;
        } else if (updateList[i] != L'"') {
            // A quote would end the argument early; no valid URL holds one.
            text += updateList[i];
        }
    }
    return L"\"" + text + L"\"";
}

void RunDailyCheck(const TUpdateEnvironment& environment) {
    try {
        if (!Settings) return;
        auto thread = TThread::StartNew<TDailyHitThread>();
        while (!thread->Done()) {
            // Wakes after 50 ms or on any input, so the window stays responsive while Done is
            // polled.
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
            Application.ProcessMessages();
        }
        thread->WaitFor();
        if (thread->UpdateList.empty()) return;
        const double now = NowDateTime();
        // Because of fabs, a stored time that lies ahead of now by less than three also skips the
        // offer.
        if (std::fabs(now - Settings->GetLastUpdate()) < 3.0) return;
        Settings->SetLastUpdate(now);
        const std::wstring program = environment.ProgramFile();
        const std::wstring list = UpdateListArgument(thread->UpdateList);
        if (thread->Silent) {
            (void)environment.Calls.RunElevated(program, L"/SILENTUPDATE " + list);
        } else if (environment.Calls.AskYesNo(kUpdateOfferText, kUpdateCaption)) {
            (void)environment.Calls.RunElevated(program, L"/UPDATE " + list);
        }
    } catch (...) {
        TraceCaught();
    }
}

} // namespace qmo
