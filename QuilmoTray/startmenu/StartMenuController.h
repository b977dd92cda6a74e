// The start menu as the resident program holds it: the one open menu window, the window made
// ahead for the next opening, and when the last menu went away after losing the activation (the
// start button's guard). It opens and closes the menu for the tray form and hands its windows the
// services they call out through.
//
// Owned by the tray form (tests make their own) and used on the user-interface thread only. It
// must outlive its windows: its owner closes the open menu and turns KeepReady off before freeing
// it (the destructor frees a window still made ahead).
#pragma once

#include "startmenu/StartMenuServices.h"
#include "ui/Timer.h"

#include <windows.h>

namespace qmo {

class TForm;
class TStartMenuForm;

class TStartMenuController {
public:
    explicit TStartMenuController(TStartMenuServices services = {});
    ~TStartMenuController();
    TStartMenuController(const TStartMenuController&) = delete;
    TStartMenuController& operator=(const TStartMenuController&) = delete;

    [[nodiscard]] const TStartMenuServices& Services() const noexcept { return FServices; }
    // The one open menu window, or null.
    [[nodiscard]] TForm* OpenMenu() const noexcept { return FOpen; }
    // When the last menu went away after losing the activation (GetTickCount64), or 0.
    [[nodiscard]] ULONGLONG ClosedTick() const noexcept { return FClosedTick; }

    // Opens the menu, or closes the open one and returns once it is gone (or the application is
    // ending). Only a request from the start button may be taken for the release of the press
    // that closed the menu.
    void Toggle(bool fromStartButton);
    // Makes, creates and shows a new menu window; null when none could be made.
    TForm* Open();
    // Asks the open menu to close and serves messages until it is gone or the application ends.
    void CloseAndWait();

    // From `on` until turned off, a window for the next opening is made whenever none is open or
    // waiting: soon after this call, and after each menu is destroyed. Turning it off frees the
    // one waiting.
    void KeepReady(bool on);

    // A menu window tells as it is destroyed; `lostActivation`: it closed because another window
    // took the activation.
    void MenuGone(TForm* menu, bool lostActivation);
    // A window made ahead tells as it is freed without having been opened.
    void ReadyGone(TStartMenuForm* form) noexcept;
    // The window made ahead may show something that changed meanwhile (the system's colours,
    // say): looked at soon, outside its own messages, and made again when it does.
    void CheckReady();
    // The open menu's search box has the focus: what was typed since the menu was asked for may
    // go there now. The tray form hands its type-ahead in.
    std::function<void()> OnSearchBoxReady;
    void SearchBoxReady() const {
        if (OnSearchBoxReady) OnSearchBoxReady();
    }

private:
    // The menu window for an opening: the one made ahead when it still shows the current
    // settings, else a new one.
    TForm* NewMenu();
    void ScheduleReady();
    void MakeReady();

    TStartMenuServices FServices;
    TForm* FOpen = nullptr;
    // When the last menu went away after losing the activation (GetTickCount64), or 0; cleared by
    // the toggle that takes it as the start button's release.
    ULONGLONG FClosedTick = 0;
    bool FReadyWanted = false;
    TStartMenuForm* FReady = nullptr; // owned
    // Its message comes once the queue has nothing more urgent, a launch's own work included.
    TTimer FReadyTimer;
};

} // namespace qmo
