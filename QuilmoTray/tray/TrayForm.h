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

#include "UniqueHandle.h"

#include <memory>

// Registered at FormCreate; 0 before.
extern UINT MSG_SHOWSTARTMENU;
extern UINT MSG_SHOWPOPUPMENU;

// Makes a new start-menu window (not yet shown); set by the start menu. Null: nothing to open.
extern TForm* (*CreateStartMenuForm)();

// The daily report and update check, run from the 60-second timer on the UI thread; null until the
// reports are part of the program.
extern void (*RunDailyCheckHook)();

class TTrayForm : public TForm {
public:
    TTrayForm();
    ~TTrayForm() override;

    TTrayIcon TrayIcon;
    TTimer TimerEvents;
    TTimer TimerHits;
    TPopupMenu TrayPopupMenu;
    TMenuItem* Windowskeyoverride1 = nullptr;
    TMenuItem* N1 = nullptr;
    TMenuItem* OpenWebSite1 = nullptr;
    TMenuItem* Help1 = nullptr;

protected:
    void CreateParams(TCreateParams& params) override;
    LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
    void FormCreate() override;
    void FormDestroy() override;
    void TimerEventsTimer();
    void TimerHitsTimer();
    void Windowskeyoverride1Click();
    void OpenWebSite1Click();
    void Help1Click();
    // Opens the menu, or closes it and returns once it is gone. The start button's requests only
    // may be taken for the release of the press that closed the menu.
    void ToggleStartMenu(bool fromStartButton);
    // Opens the global stop event, or leaves FStopEvent empty when it cannot be opened or was made
    // by another user (who could have made it first, signalled, to stop every start). The 500 ms
    // tick tries again, so a squat ends with the squatter's last handle. With `atStart`, a signal
    // that stands already is cleared: it was meant for the instances that ran when it was given.
    void OpenStopEvent(bool atStart);

    std::unique_ptr<TGlobalEvent> FStopEvent;
    bool FStopEventRefusalTraced = false;
    unsigned FMainWindowHook = 0;
    qmo::TIcon FIcon;
};
