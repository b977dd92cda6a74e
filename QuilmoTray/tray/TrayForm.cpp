#include "tray/TrayForm.h"

#include "settings/ProductUrls.h"
#include "settings/Settings.h"
#include "sysutil/Clock.h"
#include "sysutil/TextUtils.h"
#include "sysutil/Trace.h"
#include "tray/TrayBody.h"
#include "tray/MetroVisibility.h"
#include "tray/WinKeyHook.h"
#include "ui/Application.h"

#include <wtsapi32.h>

#include <algorithm>
#include <cmath>

namespace qmo {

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

// The tray form that foreground changes go to; a WinEvent callback gets no context of its own.
TTrayForm* GForegroundTarget = nullptr;

void CALLBACK ForegroundEvent(HWINEVENTHOOK, DWORD, HWND, LONG, LONG, DWORD, DWORD) {
    if (GForegroundTarget) GForegroundTarget->ForegroundChanged();
}

} // namespace

TTrayForm::TTrayForm(std::unique_ptr<TStartMenuController> startMenu, std::function<void()> dailyCheck)
    : TForm(kTrayFormClassName), FStartMenu(std::move(startMenu)), FDailyCheck(std::move(dailyCheck)) {
    SetCaption(kTrayFormCaption);

    WinKeyItem = TrayMenu.Add(L"Windows key opens Corvelle", [this] { WinKeyItemClick(); });
    WinKeyItem->SetAutoCheck(true);
    WinKeyItem->SetChecked(true);
    UsageReportsItem = TrayMenu.Add(L"Send usage reports", [this] { UsageReportsItemClick(); });
    UsageReportsItem->SetAutoCheck(true);
    UsageReportsItem->SetChecked(true);
    TrayMenu.OnPopup = [this] { ShowUsageReportsState(); };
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
    if (FStartMenu) FStartMenu->OnSearchBoxReady = [hook = FWinKeyHook.get()] { hook->DeliverHeld(); };
    const bool hook = Settings->GetWinKeyHook();
    WinKeyItem->SetChecked(hook);
    if (hook) FWinKeyHook->Install();
    ShowUsageReportsState();
    // An unlocked session is one of the moments after which the hook may be gone.
    FSessionNotifications = ::WTSRegisterSessionNotification(Handle(), NOTIFY_FOR_THIS_SESSION) != FALSE;
    // The launcher only: a full-screen app coming to the front is no tap that reached the system.
    if (!StartScreenVisible) StartScreenVisible = &IsStartScreenVisible;
    // The system's start screen coming up tells that a tap reached the system.
    GForegroundTarget = this;
    FForegroundHook.reset(::SetWinEventHook(EVENT_SYSTEM_FOREGROUND, EVENT_SYSTEM_FOREGROUND, nullptr, &ForegroundEvent,
                                            0, 0, WINEVENT_OUTOFCONTEXT | WINEVENT_SKIPOWNPROCESS));
}

void TTrayForm::FormDestroy() {
    if (FMainWindowHook) Application.UnhookMainWindow(FMainWindowHook);
    FMainWindowHook = 0;
    FForegroundHook.reset();
    if (GForegroundTarget == this) GForegroundTarget = nullptr;
    if (FSessionNotifications) ::WTSUnRegisterSessionNotification(Handle());
    FSessionNotifications = false;
    if (FStartMenu) FStartMenu->OnSearchBoxReady = nullptr;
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
            if (!event->Handle()) TraceError(::GetLastError());
            else Trace(L"the stop event belongs to another user; it is not obeyed");
        }
        return;
    }
    if (atStart && event->Wait(0)) {
        if (event->Reset()) Trace(L"a stop signal from before this start was cleared");
        else TraceError(::GetLastError());
    }
    FStopEvent = std::move(event);
    // The message loop waits for the event itself: nothing wakes the program while it rests, and
    // a queue kept busy (a menu loading a large Programs folder) does not delay the stop.
    Application.WatchHandle(FStopEvent->Handle(), [this] { CheckStopEvent(); });
    StopEventTimer.SetEnabled(false);
}

void TTrayForm::CheckStopEvent() {
    if (!FStopEvent) OpenStopEvent(false);
    if (FStopEvent && FStopEvent->Wait(0)) Application.Terminate();
}

void TTrayForm::DailyTimerTick() {
    try {
        // Switched off, not even the report thread is started (it would send nothing either).
        if (!Settings->GetUsageReports()) return;
        if (std::fabs(NowDateTime() - Settings->GetLastHit()) >= 1.0 && FDailyCheck) FDailyCheck();
    } catch (...) {
        TraceCaught();
    }
}

void TTrayForm::WinKeyItemClick() {
    const bool on = WinKeyItem->Checked();
    Settings->SetWinKeyHook(on);
    if (!FWinKeyHook) return;
    if (on) FWinKeyHook->Install();
    else FWinKeyHook->Remove();
}

void TTrayForm::UsageReportsItemClick() {
    // The item is greyed while the machine turns the reports off; a click that comes anyway (from
    // before the administrator's change) writes nothing.
    if (!Settings->UsageReportsOffForMachine()) Settings->SetUsageReports(UsageReportsItem->Checked());
    ShowUsageReportsState();
}

void TTrayForm::ShowUsageReportsState() {
    // Read at every popup: the administrator's value may have come or gone since the last one.
    const bool machineOff = Settings->UsageReportsOffForMachine();
    UsageReportsItem->SetEnabled(!machineOff);
    UsageReportsItem->SetChecked(!machineOff && Settings->GetUserUsageReports());
}

void TTrayForm::ShowStartMenuMessage() {
    const bool fromHook = FWinKeyHook && FWinKeyHook->TakeToggle();
    if (!FStartMenu) {
        if (FWinKeyHook) FWinKeyHook->GiveBackHeld();
        return;
    }
    // A click of the start button about to open the menu: what is typed from now on is for the
    // search box as well (a tap started holding in the hook already).
    if (!fromHook && !FStartMenu->OpenMenu() && FWinKeyHook) FWinKeyHook->HoldKeys();
    FStartMenu->Toggle(!fromHook);
    // Closed, or not opened after all: the keys go back to where they were typed.
    if (!FStartMenu->OpenMenu() && FWinKeyHook) FWinKeyHook->GiveBackHeld();
}

void TTrayForm::ForegroundChanged() {
    if (!FWinKeyHook || !WinKeyItem->Checked() || !StartScreenVisible || !StartScreenVisible()) return;
    Trace(L"the system's start screen came up: the Windows-key hook is installed again");
    FWinKeyHook->Reinstall();
    if (FStartMenu && !FStartMenu->OpenMenu()) FStartMenu->Toggle(false);
}

LRESULT TTrayForm::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_WTSSESSION_CHANGE:
        if (wParam == WTS_SESSION_UNLOCK && FWinKeyHook) FWinKeyHook->Reinstall();
        break;
    case WM_POWERBROADCAST:
        if ((wParam == PBT_APMRESUMEAUTOMATIC || wParam == PBT_APMRESUMESUSPEND) && FWinKeyHook)
            FWinKeyHook->Reinstall();
        break;
    case WM_DISPLAYCHANGE:
        if (FWinKeyHook) FWinKeyHook->Reinstall();
        break;
    default:
        break;
    }
    if (msg != 0 && msg == FShowStartMenuMessage) {
        ShowStartMenuMessage();
    } else if (msg != 0 && msg == FShowPopupMenuMessage) {
        ::SetForegroundWindow(Handle());
        const POINT at = OnNearestMonitor({static_cast<LONG>(static_cast<int32_t>(wParam & 0xFFFFFFFF)),
                                           static_cast<LONG>(static_cast<int32_t>(lParam & 0xFFFFFFFF))});
        TrayMenu.Popup(at.x, at.y);
    }
    return TForm::WndProc(msg, wParam, lParam);
}

} // namespace qmo
