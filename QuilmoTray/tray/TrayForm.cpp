#include "tray/TrayForm.h"

#include "settings/ProductUrls.h"
#include "settings/Settings.h"
#include "sysutil/Clock.h"
#include "sysutil/TextUtils.h"
#include "sysutil/Trace.h"
#include "tray/TrayBody.h"
#include "tray/WinKeyHook.h"
#include "ui/Application.h"

#include <algorithm>
#include <cmath>

namespace {

// The point itself when a monitor shows it, else the nearest point of the nearest monitor. The
// message comes from another process; with a point far off every screen (the extremes of the
// coordinate range) the menu would open out of sight under Wine 8, which does not pull it back.
POINT OnNearestMonitor(POINT pt) {
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    if (!::GetMonitorInfoW(::MonitorFromPoint(pt, MONITOR_DEFAULTTONEAREST), &info)) return pt;
    pt.x = std::clamp(pt.x, info.rcMonitor.left, info.rcMonitor.right - 1);
    pt.y = std::clamp(pt.y, info.rcMonitor.top, info.rcMonitor.bottom - 1);
    return pt;
}

} // namespace

TTrayForm::TTrayForm(std::unique_ptr<TStartMenuController> startMenu, std::function<void()> dailyCheck)
    : TForm(kTrayFormClassName), FStartMenu(std::move(startMenu)), FDailyCheck(std::move(dailyCheck)) {
    SetCaption(kTrayFormCaption);

    WinKeyItem = TrayMenu.Add(L"Windows key opens Corvelle", [this] { WinKeyItemClick(); });
    WinKeyItem->SetAutoCheck(true);
    WinKeyItem->SetChecked(true);
    TrayMenu.Add(L"-");
    TrayMenu.Add(std::wstring(L"Open ") + QMO_PRODUCT_DOMAIN_W,
                 [] { Settings->OpenURL(QMO_URL_WEB_SITE L"/", false); });
    TrayMenu.Add(L"Help", [] { Settings->OpenURL(QMO_URL_WEB_SITE L"/Faqs.aspx", false); });

    StopEventTimer.SetInterval(500);
    StopEventTimer.OnTimer = [this] { CheckStopEvent(); };
    DailyTimer.SetInterval(60000);
    DailyTimer.OnTimer = [this] { DailyTimerTick(); };

    FIcon.Reset(static_cast<HICON>(::LoadImageW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1), IMAGE_ICON,
                                                ::GetSystemMetrics(SM_CXSMICON), ::GetSystemMetrics(SM_CYSMICON),
                                                LR_DEFAULTCOLOR)));
    TrayIcon.SetIcon(FIcon ? FIcon.Get() : ::LoadIconW(nullptr, IDI_APPLICATION));
    TrayIcon.SetHint(L"Corvelle");
    TrayIcon.SetPopupMenu(&TrayMenu);
    TrayIcon.SetVisible(true);
}

TTrayForm::~TTrayForm() {
    // OnDestroy work must run while the whole object is alive.
    DestroyHandle();
    if (FStartMenu) FStartMenu->KeepReady(false);
}

void TTrayForm::CreateParams(TCreateParams& params) {
    TForm::CreateParams(params);
    params.Caption = kTrayFormCaption;
}

void TTrayForm::FormCreate() {
    FMainWindowHook = Application.HookMainWindow([](UINT msg, WPARAM, LPARAM, LRESULT& result) {
        if (msg != WM_QUERYENDSESSION) return false;
        ::PostQuitMessage(0);
        result = 1;
        return true;
    });
    OpenStopEvent(true);

    FShowStartMenuMessage = ::RegisterWindowMessageW(kShowStartMenuMessage);
    FShowPopupMenuMessage = ::RegisterWindowMessageW(kShowPopupMenuMessage);
    // The deskband runs inside Explorer, possibly below our integrity level.
    ::ChangeWindowMessageFilter(FShowStartMenuMessage, MSGFLT_ADD);
    ::ChangeWindowMessageFilter(FShowPopupMenuMessage, MSGFLT_ADD);

    FWinKeyHook = std::make_unique<TWinKeyHook>(Handle(), FShowStartMenuMessage);
    const bool hook = Settings->GetWinKeyHook();
    WinKeyItem->SetChecked(hook);
    if (hook) FWinKeyHook->Install();
}

void TTrayForm::FormDestroy() {
    if (FMainWindowHook) Application.UnhookMainWindow(FMainWindowHook);
    FMainWindowHook = 0;
    FWinKeyHook.reset();
    if (FStopEvent) Application.UnwatchHandle(FStopEvent->Handle());
    FStopEvent.reset();
}

void TTrayForm::OpenStopEvent(bool atStart) {
    // Waiting, and clearing a stale signal; an event that an elevated stopper made may allow
    // only the wait.
    auto event = std::make_unique<TGlobalEvent>(kAppStopEventName, SYNCHRONIZE | EVENT_MODIFY_STATE);
    if (!event->Handle()) event = std::make_unique<TGlobalEvent>(kAppStopEventName, SYNCHRONIZE);
    if (!event->Handle() || !event->Trusted()) {
        if (!FStopEventRefusalTraced) {
            FStopEventRefusalTraced = true;
            if (!event->Handle()) TraceError(L"TTrayForm.OpenStopEvent", ::GetLastError());
            else Trace(L"TTrayForm.OpenStopEvent", L"the stop event belongs to another user; it is not obeyed");
        }
        return;
    }
    if (atStart && event->Wait(0)) {
        if (event->Reset()) Trace(L"TTrayForm.OpenStopEvent", L"a stop signal from before this start was cleared");
        else TraceError(L"TTrayForm.OpenStopEvent", ::GetLastError());
    }
    FStopEvent = std::move(event);
    // The 500 ms timer's message is the last a busy queue hands out, and a menu loading a large
    // Programs folder keeps it busy: the message loop also waits for the event itself.
    Application.WatchHandle(FStopEvent->Handle(), [this] { CheckStopEvent(); });
}

void TTrayForm::CheckStopEvent() {
    if (!FStopEvent) OpenStopEvent(false);
    if (FStopEvent && FStopEvent->Wait(0)) Application.Terminate();
}

void TTrayForm::DailyTimerTick() {
    try {
        if (std::fabs(NowDateTime() - Settings->GetLastHit()) >= 1.0 && FDailyCheck) FDailyCheck();
    } catch (...) {
        TraceCaught(L"TTrayForm.DailyTimerTick");
    }
}

void TTrayForm::WinKeyItemClick() {
    const bool on = WinKeyItem->Checked();
    Settings->SetWinKeyHook(on);
    if (!FWinKeyHook) return;
    if (on) FWinKeyHook->Install();
    else FWinKeyHook->Remove();
}

LRESULT TTrayForm::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg != 0 && msg == FShowStartMenuMessage) {
        if (FStartMenu) FStartMenu->Toggle(!(FWinKeyHook && FWinKeyHook->TakeToggle()));
    } else if (msg != 0 && msg == FShowPopupMenuMessage) {
        ::SetForegroundWindow(Handle());
        const POINT at = OnNearestMonitor({static_cast<LONG>(static_cast<int32_t>(wParam & 0xFFFFFFFF)),
                                           static_cast<LONG>(static_cast<int32_t>(lParam & 0xFFFFFFFF))});
        TrayMenu.Popup(at.x, at.y);
    }
    return TForm::WndProc(msg, wParam, lParam);
}
