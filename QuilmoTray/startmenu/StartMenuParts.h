// The parts of a start-menu window that its keyboard navigator and its accessible object work
// with, and that tests drive: the window, its focusable controls, the right column in order, and
// what the left column shows at the moment.
//
// Made by the start-menu window with its controls and valid as long as the window object lives;
// user-interface thread only.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace qmo {

class TAlphaButton;
class TButtonedEdit;
class TPanel;
class TSearchResultsView;
class TVirtualDrawTree;

struct TStartMenuParts {
    std::function<HWND()> Window;
    TButtonedEdit& SearchBox;
    TPanel& LeftPanel;
    TVirtualDrawTree& Programs; // the All Programs tree
    TVirtualDrawTree& AllProgramsRow; // the "All Programs" / "Back" row
    std::vector<TAlphaButton*> RightColumn; // top to bottom, hidden buttons included
    // The recent programs list while the window has one, else null.
    std::function<TVirtualDrawTree*()> Recent;
    // The results view while search results are shown, else null.
    std::function<TSearchResultsView*()> Results;
    std::function<bool()> ShowingRecent; // the recent programs, not All Programs
    std::function<bool()> ShowsCue; // the search box shows its placeholder
    std::function<std::wstring()> CueText;
    // Switches the left column between the recent programs and All Programs.
    std::function<void()> ToggleView;
};

} // namespace qmo
