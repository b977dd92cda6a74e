#include "tray/TrayForm.h"

#include "settings/ProductUrls.h"
#include "settings/Settings.h"
#include "startmenu/StartMenuForm.h"
#include "sysutil/Clock.h"
#include "sysutil/TextUtils.h"
#include "sysutil/Trace.h"
#include "tray/TrayBody.h"
#include "tray/WinKeyHook.h"
#include "ui/Application.h"
#include "update/DailyCheck.h"

#include <algorithm>
#include <cmath>

UINT MSG_SHOWSTARTMENU = 0;
UINT MSG_SHOWPOPUPMENU = 0;
TForm* (*CreateStartMenuForm)() = nullptr;
void (*RunDailyCheckHook)() = &RunDailyCheck;

namespace {

bool PointerOverStartButton() {
    POINT pt;
    if (!::GetCursorPos(&pt)) return false;
    wchar_t name[64] = {};
    HWND wnd = ::WindowFromPoint(pt);
    return wnd && ::GetClassNameW(wnd, name, 64) && SameTextLocale(name, kStartButtonClassName);
}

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

TTrayForm::TTrayForm() : TForm(kTrayFormClassName) {
    SetCaption(kTrayFormCaption);

    Windowskeyoverride1 = TrayPopupMenu.Add(L"Windows key opens Corvelle", [this] { Windowskeyoverride1Click(); });
    Windowskeyoverride1->SetAutoCheck(true);
    Windowskeyoverride1->SetChecked(true);
    N1 = TrayPopupMenu.Add(L"-");
    OpenWebSite1 = TrayPopupMenu.Add(std::wstring(L"Open ") + QMO_PRODUCT_DOMAIN_W, [this] { OpenWebSite1Click(); });
    Help1 = TrayPopupMenu.Add(L"Help", [this] { Help1Click(); });

    TimerEvents.SetInterval(500);
    TimerEvents.OnTimer = [this] { TimerEventsTimer(); };
    TimerHits.SetInterval(60000);
    TimerHits.OnTimer = [this] { TimerHitsTimer(); };

    FIcon.Reset(static_cast<HICON>(::LoadImageW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1), IMAGE_ICON,
                                                ::GetSystemMetrics(SM_CXSMICON), ::GetSystemMetrics(SM_CYSMICON),
                                                LR_DEFAULTCOLOR)));
    TrayIcon.SetIcon(FIcon ? FIcon.Get() : ::LoadIconW(nullptr, IDI_APPLICATION));
    TrayIcon.SetHint(L"Corvelle");
    TrayIcon.SetPopupMenu(&TrayPopupMenu);
    TrayIcon.SetVisible(true);
}

TTrayForm::~TTrayForm() {
    // OnDestroy work must run while the whole object is alive.
    DestroyHandle();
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

    MSG_SHOWSTARTMENU = ::RegisterWindowMessageW(kShowStartMenuMessage);
    MSG_SHOWPOPUPMENU = ::RegisterWindowMessageW(kShowPopupMenuMessage);
    // The deskband runs inside Explorer, possibly below our integrity level.
    ::ChangeWindowMessageFilter(MSG_SHOWSTARTMENU, MSGFLT_ADD);
    ::ChangeWindowMessageFilter(MSG_SHOWPOPUPMENU, MSGFLT_ADD);

    SetWinKeyHookTarget(Handle(), MSG_SHOWSTARTMENU);
    const bool hook = Settings->GetWinKeyHook();
    Windowskeyoverride1->SetChecked(hook);
    if (hook) InstallWinKeyHook();
}

void TTrayForm::FormDestroy() {
    if (FMainWindowHook) Application.UnhookMainWindow(FMainWindowHook);
    FMainWindowHook = 0;
    RemoveWinKeyHook();
    SetWinKeyHookTarget(nullptr, 0);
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
    Application.WatchHandle(FStopEvent->Handle(), [this] { TimerEventsTimer(); });
}

void TTrayForm::TimerEventsTimer() {
    if (!FStopEvent) OpenStopEvent(false);
    if (FStopEvent && FStopEvent->Wait(0)) Application.Terminate();
}

void TTrayForm::TimerHitsTimer() {
    try {
        if (std::fabs(NowDateTime() - Settings->GetLastHit()) >= 1.0 && RunDailyCheckHook) RunDailyCheckHook();
    } catch (...) {
        TraceCaught(L"TTrayForm.TimerHitsTimer");
    }
}

void TTrayForm::Windowskeyoverride1Click() {
    const bool on = Windowskeyoverride1->Checked();
    Settings->SetWinKeyHook(on);
    if (on) InstallWinKeyHook();
    else RemoveWinKeyHook();
}

void TTrayForm::OpenWebSite1Click() { Settings->OpenURL(QMO_URL_WEB_SITE L"/", false); }

void TTrayForm::Help1Click() { Settings->OpenURL(QMO_URL_WEB_SITE L"/Faqs.aspx", false); }

void TTrayForm::ToggleStartMenu(bool fromStartButton) {
    if (StartMenuForm) {
        ::PostMessageW(StartMenuForm->Handle(), WM_CLOSE, 0, 0);
        // The start-menu window clears the reference when it is destroyed. A stop request that
        // arrives meanwhile must still end the program.
        while (StartMenuForm && !Application.Terminated()) {
            Application.ProcessMessages();
            if (!StartMenuForm || Application.Terminated()) break;
            ::Sleep(20);
        }
        return;
    }
    if (!CreateStartMenuForm) return;
    // Pressing the start button while the menu is open takes the activation from the menu, which
    // closes at once; the button's message arrives only with the release. That one message is the
    // second press the user meant as "close", not a request to open the menu again. The Windows
    // key has no such press, and a later click is a new request.
    if (fromStartButton && StartMenuClosedTick != 0 && ::GetTickCount64() - StartMenuClosedTick < 1000 &&
        PointerOverStartButton()) {
        StartMenuClosedTick = 0;
        return;
    }
    TForm* form = CreateStartMenuForm();
    if (!form) return;
    StartMenuForm = form;
    if (!form->CreateHandle()) {
        // No window could be made (out of window handles or desktop heap): nothing would ever
        // clear the reference, and the next toggle would wait for a window that is not there.
        if (StartMenuForm == form) StartMenuForm = nullptr;
        delete form;
        return;
    }
    // Not touched afterwards: showing takes the foreground, and a toggle that arrives meanwhile
    // (sent from the start button's process) may already close and free the form.
    form->Show();
}

LRESULT TTrayForm::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg != 0 && msg == MSG_SHOWSTARTMENU) {
        ToggleStartMenu(!TakeWinKeyToggle());
    } else if (msg != 0 && msg == MSG_SHOWPOPUPMENU) {
        ::SetForegroundWindow(Handle());
        const POINT at = OnNearestMonitor({static_cast<LONG>(static_cast<int32_t>(wParam & 0xFFFFFFFF)),
                                           static_cast<LONG>(static_cast<int32_t>(lParam & 0xFFFFFFFF))});
        TrayPopupMenu.Popup(at.x, at.y);
    }
    return TForm::WndProc(msg, wParam, lParam);
}
