// What the start menu asks of the world outside it: the shell calls of its buttons, where the
// start button and the taskbar are, the power commands' system calls and the search results
// view. The resident program's start-up makes one from the system's and hands it to the
// start-menu controller; tests hand in recorders and stand-ins. A value, copied into the
// controller and read by its windows on the user-interface thread.
#pragma once

#include "startmenu/PowerCommands.h"
#include "startmenu/SearchResultsView.h"
#include "startmenu/StartMenuPlacement.h"
#include "startmenu/StartMenuShell.h"

#include <windows.h>

#include <functional>
#include <memory>

namespace qmo {

class TForm;
class TMRUList;
class TStartMenuController;

struct TStartMenuServices {
    TStartMenuShell Shell = SystemStartMenuShell();
    TPlacementSeam Placement = SystemPlacementSeam();
    TPowerSystemCalls Power = DefaultPowerSystemCalls();
    // A new results view in the window `parent`, whose launches count in `recent`. Unset, or null
    // from it: the search box keeps its looks but opens no results.
    std::function<std::unique_ptr<TSearchResultsView>(TMRUList* recent, HWND parent)> NewResultsView;
    // The clock of the start button's guard (milliseconds, GetTickCount64's).
    ULONGLONG(WINAPI* TickCount)() = &::GetTickCount64;
    // A new menu window (not yet made). Unset: the start-menu window, taken from the window made
    // ahead when there is one. Tests of the toggle set a stand-in.
    std::function<TForm*(TStartMenuController& controller)> NewMenu;
};

} // namespace qmo
