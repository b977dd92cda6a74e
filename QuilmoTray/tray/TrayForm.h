// The resident program's hidden main form: the notification-area icon and its menu, the start
// button's messages, the start-menu toggle, the stop event and the daily check.
//
// Its top-level window (class "TTrayForm", text "StartMenuTrayForm") is how the deskband and the
// other modes find the resident program. Created by the resident start as the application's main
// form and freed by the application when the message loop ends. UI thread only.
#pragma once

#include "SharedNames.h"

#include "sysutil/Event.h"
#include "ui/Form.h"
#include "ui/PopupMenu.h"
#include "ui/Timer.h"
#include "ui/TrayIcon.h"
#include "startmenu/StartMenuController.h"
#include "tray/WinKeyHook.h"

#include "UniqueHandle.h"

#include <functional>
#include <memory>
#include <type_traits>

namespace qmo {

class TTrayForm : public TForm {
public:
    // `startMenu`: what the start button and the Windows key open (tests give one with stand-in
    // menus). `dailyCheck`: the daily report and update check, run from the 60-second timer;
    // unset runs nothing.
    TTrayForm(std::unique_ptr<TStartMenuController> startMenu, std::function<void()> dailyCheck);
    ~TTrayForm() override;

    [[nodiscard]] TStartMenuController& StartMenu() noexcept { return *FStartMenu; }
    // The Windows-key hook; made with the window.
    [[nodiscard]] TWinKeyHook* WinKeyHook() noexcept { return FWinKeyHook.get(); }
    // Whether the system's own start screen covers the desktop; tests stand in for it (Wine has
    // none).
    std::function<bool()> StartScreenVisible;
    // The foreground changed: when the system's start screen came up while the Windows key is
    // ours, the system dropped the hook (it does so silently): installed again, and our menu opens.
    void ForegroundChanged();

    TTrayIcon TrayIcon;
    // "Windows key opens ...", "Send usage reports", a separator, the web site and help.
    TPopupMenu TrayMenu;
    TMenuItem* WinKeyItem = nullptr; // checked while the hook is on
    // Checked while the reports are sent; unchecked and greyed while the machine-wide setting
    // turns them off. Brought up to date whenever the menu pops up.
    TMenuItem* UsageReportsItem = nullptr;
    TTimer StopEventTimer; // 500 ms while the stop event is refused: opening it again
    TTimer DailyTimer; // 60 s: the daily check

protected:
    void CreateParams(TCreateParams& params) override;
    LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
    void FormCreate() override;
    void FormDestroy() override;
    void CheckStopEvent();
    void DailyTimerTick();
    void WinKeyItemClick();
    void UsageReportsItemClick();
    void ShowUsageReportsState();
    // Opens the global stop event, or leaves FStopEvent empty when it cannot be opened or was made
    // by another user (who could have made it first, signalled, to stop every start). The 500 ms
    // tick tries again, so a squat ends with the squatter's last handle. With `atStart`, a signal
    // that stands already is cleared: it was meant for the instances that ran when it was given.
    void OpenStopEvent(bool atStart);
    void ShowStartMenuMessage();

    // A WinEvent hook for foreground changes, while the Windows key is ours.
    struct TWinEventUnhook {
        void operator()(HWINEVENTHOOK hook) const noexcept { ::UnhookWinEvent(hook); }
    };
    std::unique_ptr<std::remove_pointer_t<HWINEVENTHOOK>, TWinEventUnhook> FForegroundHook;
    bool FSessionNotifications = false;

    std::unique_ptr<TStartMenuController> FStartMenu;
    std::function<void()> FDailyCheck;
    // Registered at FormCreate: the deskband's start button and the hook post the first, the
    // deskband's context menu the second.
    UINT FShowStartMenuMessage = 0;
    UINT FShowPopupMenuMessage = 0;
    std::unique_ptr<TWinKeyHook> FWinKeyHook;
    std::unique_ptr<TGlobalEvent> FStopEvent;
    bool FStopEventRefusalTraced = false;
    unsigned FMainWindowHook = 0;
    qmo::TIcon FIcon;
};

} // namespace qmo
