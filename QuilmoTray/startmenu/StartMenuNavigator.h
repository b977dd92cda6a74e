// The start menu for the keyboard and for screen readers. Keys: Down from the search box into
// the list on display, Up from its first row back; Right from the left column into the right
// column, whose graphic buttons take the keyboard focus in turn (the menu window holds the real
// focus meanwhile, the button shows its hot picture); Left back; Enter or Space on the "All
// Programs" / "Back" row and on the buttons; Tab and Shift+Tab round the search box, the list, the
// "All Programs" row and the right column. Readers: the window's client object (the search box,
// the list, the row and every button of the right column), focus events for the buttons, and the
// opening and closing of the menu.
//
// Owned by its start-menu window, made from the window's parts when the window first needs it
// (its controls exist by then) and freed with it; the window passes it its keys before its own key handler and the
// messages listed at HandleMessage. User-interface thread only.
#pragma once

#include "startmenu/StartMenuParts.h"

#include <windows.h>

#include <vector>

namespace qmo {

class TAlphaButton;
class TStartMenuAccessible;
class TVirtualDrawTree;

class TStartMenuNavigator {
public:
    explicit TStartMenuNavigator(const TStartMenuParts& parts);
    ~TStartMenuNavigator();
    TStartMenuNavigator(const TStartMenuNavigator&) = delete;
    TStartMenuNavigator& operator=(const TStartMenuNavigator&) = delete;

    // A key the window sees before its controls; set to 0 when used here.
    void KeyDown(WORD& key, UINT shift);
    // WM_GETOBJECT, WM_SHOWWINDOW, WM_KILLFOCUS and WM_DESTROY of the window; true when answered
    // here (the window then returns `result`).
    bool HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result);

    // The right column from top to bottom, hidden buttons included.
    [[nodiscard]] const std::vector<TAlphaButton*>& Buttons() const;
    // The right-column button with the keyboard focus, as an index into Buttons(); -1: none.
    [[nodiscard]] int FocusedButton() const noexcept { return FButton; }
    // The list the left column shows: the search results, the recent programs or All Programs.
    [[nodiscard]] TVirtualDrawTree* DisplayedList() const;

private:
    enum class TStop { None, SearchBox, List, AllPrograms, RightColumn };
    [[nodiscard]] TStop CurrentStop() const;
    [[nodiscard]] std::vector<TStop> TabStops() const;
    void Focus(TStop stop);
    void FocusList(bool lastRow);
    void FocusButton(int index);
    void LeaveRightColumn();
    void ClearButtonFocus();
    // The next shown button from `index` in `step` direction; -1: none.
    [[nodiscard]] int ShownButton(int index, int step) const;
    void RightColumnKey(WORD& key);
    // Names and roles for readers, given to the window's controls.
    void Bind();

    const TStartMenuParts FParts;
    int FButton = -1;
    HWND FCameFrom = nullptr; // where Left goes back to from the right column
    TStartMenuAccessible* FAccessible = nullptr; // one reference
    bool FGone = false; // the window is being destroyed: no new objects
};

} // namespace qmo
