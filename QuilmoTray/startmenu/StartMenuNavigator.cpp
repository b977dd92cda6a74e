/*
 * Routes the start menu's keys between four stops (the search box, the list on display, the "All
 * Programs" row and the right column) and answers screen readers for the window. The right column
 * never takes the real focus: the window keeps it while FButton names the button drawn as focused,
 * and FCameFrom remembers which control to return to. Bind gives the controls their names and text
 * callbacks, and runs again whenever a reader asks or the window is shown, so that cue text and
 * view state stay current. The accessible object is made on the first client-object request and
 * detached once the window is destroyed.
 */
#include "startmenu/StartMenuNavigator.h"

#include "startmenu/RecentProgramsList.h"
#include "startmenu/StartMenuAccessible.h"
#include "controls/AlphaButton.h"
#include "controls/ButtonedEdit.h"
#include "startmenu/SearchResultsView.h"
#include "startmenu/StartMenuItem.h"

#include <algorithm>

namespace qmo {

namespace {

// Where Right enters the right column: its first folder button (the review link above it is
// reached with Up).
constexpr int kEntryButton = 1;

} // namespace

// Binds at once, so the controls have names and text before any reader asks.
TStartMenuNavigator::TStartMenuNavigator(const TStartMenuParts& parts) : FParts(parts) { Bind(); }

// Detaches the accessible object before dropping the one reference taken when it was made; readers
// may still hold their own references.
TStartMenuNavigator::~TStartMenuNavigator() {
    if (FAccessible) {
        FAccessible->Detach();
        FAccessible->Release();
    }
}

const std::vector<TAlphaButton*>& TStartMenuNavigator::Buttons() const { return FParts.RightColumn; }

// Tried in order: the search results tree (only if its handle maps to a TVirtualDrawTree), then
// the recent list while it is shown and exists, then All Programs as the fallback.
TVirtualDrawTree* TStartMenuNavigator::DisplayedList() const {
    if (TSearchResultsView* view = FParts.Results())
        if (auto* results = dynamic_cast<TVirtualDrawTree*>(TWindowBase::FromHandle(view->ResultsTree())))
            return results;
    if (FParts.ShowingRecent())
        if (TVirtualDrawTree* recent = FParts.Recent()) return recent;
    return &FParts.Programs;
}

void TStartMenuNavigator::Bind() {
    const TStartMenuParts& f = FParts;
    f.SearchBox.AccessibleName = f.CueText();
    f.SearchBox.ShowsPlaceholder = f.ShowsCue;
    // The last right-column button is the arrow that opens the shut-down options; RightColumnKey
    // relies on the same order.
    f.RightColumn.back()->AccessibleName = L"Shut down options";

    TVirtualDrawTree& programs = f.Programs;
    programs.AccessibleRole = ROLE_SYSTEM_OUTLINE;
    programs.AccessibleName = L"All Programs";
    programs.OnGetText = [](PVirtualNode node) {
        const auto* item = TVirtualDrawTree::GetNodeData<TStartMenuItem>(node);
        return item ? item->DisplayName : std::wstring();
    };
    // A folder is expandable before its entries are loaded.
    programs.OnGetExpandable = [](PVirtualNode node) {
        const auto* item = TVirtualDrawTree::GetNodeData<TStartMenuItem>(node);
        return item && item->ItemType == TItemType::Folder;
    };
    if (TVirtualDrawTree* list = f.Recent()) {
        TVirtualDrawTree& recent = *list;
        recent.AccessibleName = L"Recent programs";
        recent.OnGetText = [](PVirtualNode node) {
            const auto* item = TVirtualDrawTree::GetNodeData<TMRUMenuItem>(node);
            return item ? item->Caption : std::wstring();
        };
    }
    f.AllProgramsRow.AccessibleRole = ROLE_SYSTEM_PUSHBUTTON;
    // Captures the function rather than its value, so each query reads the view as it is at that
    // moment.
    f.AllProgramsRow.OnGetText = [showingRecent = f.ShowingRecent](PVirtualNode) {
        return std::wstring(showingRecent() ? L"All Programs" : L"Back");
    };
}

bool TStartMenuNavigator::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    const HWND window = FParts.Window();
    switch (msg) {
    case WM_GETOBJECT:
        // The low 32 bits are compared because OBJID_CLIENT is negative and may arrive in a 64-bit
        // lParam without sign extension.
        if (FGone || static_cast<LONG>(lParam) != OBJID_CLIENT) return false;
        Bind();
        if (!FAccessible) FAccessible = new TStartMenuAccessible(FParts, *this);
        result = AnswerGetObject(wParam, lParam, FAccessible);
        // A zero result means the request was not answered, so the window's default handling runs.
        return result != 0;
    case WM_SHOWWINDOW:
        if (wParam) {
            Bind();
            // Once shown: a reader that looks at the window then finds it on the screen.
            RunSoon([window] {
                if (!::IsWindow(window)) return;
                NotifyAccessible(EVENT_OBJECT_SHOW, window, CHILDID_SELF);
                NotifyAccessible(EVENT_SYSTEM_MENUPOPUPSTART, window, CHILDID_SELF);
            });
        }
        return false;
    case WM_KILLFOCUS:
        // When the window loses the real focus, the button drawn as focused goes back to its plain
        // look.
        ClearButtonFocus();
        return false;
    case WM_DESTROY:
        // From here on no accessible object is created, and any existing one is cut off from the
        // parts.
        FGone = true;
        NotifyAccessible(EVENT_SYSTEM_MENUPOPUPEND, window, CHILDID_SELF);
        if (FAccessible) FAccessible->Detach();
        return false;
    default:
        return false;
    }
}

// ---- focus -------------------------------------------------------------------------------------

TStartMenuNavigator::TStop TStartMenuNavigator::CurrentStop() const {
    const HWND focus = ::GetFocus();
    if (!focus) return TStop::None;
    if (focus == FParts.SearchBox.Handle()) return TStop::SearchBox;
    if (focus == FParts.AllProgramsRow.Handle()) return TStop::AllPrograms;
    if (TVirtualDrawTree* list = DisplayedList(); list && focus == list->Handle()) return TStop::List;
    // The right column counts only while the window itself holds the focus and a button index is
    // set.
    if (focus == FParts.Window() && FButton >= 0) return TStop::RightColumn;
    return TStop::None;
}

std::vector<TStartMenuNavigator::TStop> TStartMenuNavigator::TabStops() const {
    // The search results lie over the list and the "All Programs" row.
    if (FParts.Results()) return {TStop::SearchBox, TStop::List, TStop::RightColumn};
    return {TStop::SearchBox, TStop::List, TStop::AllPrograms, TStop::RightColumn};
}

void TStartMenuNavigator::Focus(TStop stop) {
    switch (stop) {
    case TStop::SearchBox:
        LeaveRightColumn();
        FParts.SearchBox.SetFocus();
        break;
    case TStop::List:
        FocusList(false);
        break;
    case TStop::AllPrograms:
        LeaveRightColumn();
        ::SetFocus(FParts.AllProgramsRow.Handle());
        break;
    case TStop::RightColumn:
        // Enters at the first shown and enabled button from kEntryButton downward; with none,
        // ShownButton gives -1 and FocusButton ignores it.
        FocusButton(ShownButton(kEntryButton, 1));
        break;
    default:
        break;
    }
}

// lastRow is used by Up from the "All Programs" row. Otherwise the row focused before is kept, and
// the first visible row is taken only when there is none.
void TStartMenuNavigator::FocusList(bool lastRow) {
    TVirtualDrawTree* list = DisplayedList();
    if (!list || !list->HandleAllocated()) return;
    LeaveRightColumn();
    if (!list->FocusedNode() || lastRow) {
        PVirtualNode row = lastRow ? list->GetLastVisible() : list->GetFirstVisible();
        if (row) list->SetFocusedNode(row, true);
    }
    ::SetFocus(list->Handle());
}

void TStartMenuNavigator::FocusButton(int index) {
    const auto buttons = Buttons();
    if (index < 0 || index >= static_cast<int>(buttons.size())) return;
    const HWND window = FParts.Window();
    // Recorded only on entry into the column, not on moves within it, so Left returns to the
    // control the user came from.
    if (FButton < 0) FCameFrom = ::GetFocus();
    // Focusing the window itself takes the focus from the control that had it (its kill-focus
    // clears the old button's look, so the new one is set afterwards).
    if (::GetFocus() != window) ::SetFocus(window);
    ClearButtonFocus();
    FButton = index;
    buttons[static_cast<size_t>(index)]->SetFocused(true);
    // A reader's child id is kFirstButtonId plus the index, for example kFirstButtonId + 2 for the
    // third button.
    NotifyAccessible(EVENT_OBJECT_FOCUS, window, TStartMenuAccessible::kFirstButtonId + index);
}

void TStartMenuNavigator::ClearButtonFocus() {
    if (FButton < 0) return;
    const auto buttons = Buttons();
    if (FButton < static_cast<int>(buttons.size())) buttons[static_cast<size_t>(FButton)]->SetFocused(false);
    FButton = -1;
}

void TStartMenuNavigator::LeaveRightColumn() {
    ClearButtonFocus();
    FCameFrom = nullptr;
}

int TStartMenuNavigator::ShownButton(int index, int step) const {
    const auto buttons = Buttons();
    // A start outside the range returns -1 at once; for example Up from button 0 asks from -1 and
    // leaves the focus where it is.
    for (int i = index; i >= 0 && i < static_cast<int>(buttons.size()); i += step)
        if (buttons[static_cast<size_t>(i)]->Visible() && buttons[static_cast<size_t>(i)]->Enabled()) return i;
    return -1;
}

// ---- keys --------------------------------------------------------------------------------------

void TStartMenuNavigator::KeyDown(WORD& key, UINT shift) {
    // Ctrl and Alt combinations are left to the window and its controls.
    if (shift & (MK_CONTROL | TForm::kShiftAlt)) return;
    const TStop stop = CurrentStop();
    if (stop == TStop::None) return;
    if (key == VK_TAB) {
        const auto stops = TabStops();
        auto at = std::find(stops.begin(), stops.end(), stop);
        const auto count = static_cast<std::ptrdiff_t>(stops.size());
        std::ptrdiff_t index = at == stops.end() ? 0 : at - stops.begin();
        // With four stops, Tab from AllPrograms (index 2) gives 3, the right column; Shift+Tab
        // adds 3, so (2+3)%4 = 1, the list. A stop missing from the list counts as index 0.
        index = (index + ((shift & MK_SHIFT) ? count - 1 : 1)) % count;
        Focus(stops[static_cast<size_t>(index)]);
        key = 0;
        return;
    }
    switch (stop) {
    case TStop::SearchBox:
        // With search results, Up and Down stay the search box's own.
        if (key == VK_DOWN && !FParts.Results()) {
            FocusList(false);
            key = 0;
        }
        break;
    case TStop::List: {
        TVirtualDrawTree* list = DisplayedList();
        // The list is not null here, because CurrentStop returns List only for a list it found.
        PVirtualNode row = list->FocusedNode();
        if (key == VK_UP && (!row || row == list->GetFirstVisible())) {
            Focus(TStop::SearchBox);
            key = 0;
        } else if (key == VK_DOWN && !FParts.Results() && row && row == list->GetLastVisible()) {
            Focus(TStop::AllPrograms);
            key = 0;
        } else if (key == VK_RIGHT && !(row && list->Expandable(row))) {
            // Right opens a folder; from anything else it goes over to the right column.
            Focus(TStop::RightColumn);
            key = 0;
        }
        break;
    }
    case TStop::AllPrograms:
        if (key == VK_RETURN || key == VK_SPACE) {
            FParts.ToggleView();
            // Toggling swaps the row's text between "All Programs" and "Back", so readers are told
            // its name changed.
            NotifyAccessible(EVENT_OBJECT_NAMECHANGE, FParts.AllProgramsRow.Handle(), CHILDID_SELF);
            key = 0;
        } else if (key == VK_UP) {
            FocusList(true);
            key = 0;
        } else if (key == VK_DOWN) {
            Focus(TStop::SearchBox);
            key = 0;
        } else if (key == VK_RIGHT) {
            Focus(TStop::RightColumn);
            key = 0;
        }
        break;
    case TStop::RightColumn:
        RightColumnKey(key);
        break;
    default:
        break;
    }
}

void TStartMenuNavigator::RightColumnKey(WORD& key) {
    const auto buttons = Buttons();
    const int count = static_cast<int>(buttons.size());
    // The last two buttons act as a split pair. With eight buttons, 6 is shut down and 7 is its
    // arrow, and Left and Right move between them.
    const int arrow = count - 1, shutDown = count - 2;
    int target = -1;
    switch (key) {
    case VK_UP:
        target = ShownButton(FButton - 1, -1);
        break;
    case VK_DOWN:
        target = ShownButton(FButton + 1, 1);
        break;
    case VK_HOME:
        target = ShownButton(0, 1);
        break;
    case VK_END:
        target = ShownButton(count - 1, -1);
        break;
    case VK_LEFT: {
        // Left from the arrow goes to shut down if it is shown. From any other button, Left leaves
        // the column for the remembered control if it is still a visible window, or else for the
        // list.
        if (FButton == arrow && ShownButton(shutDown, -1) == shutDown) {
            target = shutDown;
            break;
        }
        const HWND back = FCameFrom;
        LeaveRightColumn();
        if (back && ::IsWindow(back) && ::IsWindowVisible(back)) ::SetFocus(back);
        else FocusList(false);
        key = 0;
        return;
    }
    case VK_RIGHT:
        // Right from shut down moves to the arrow, and on other buttons it is swallowed. On the
        // arrow itself it falls through and clicks, which opens the options.
        if (FButton == shutDown) {
            target = ShownButton(arrow, 1);
            break;
        }
        if (FButton != arrow) {
            key = 0;
            return;
        }
        [[fallthrough]];
    case VK_RETURN:
    case VK_SPACE: {
        key = 0;
        // The click may close the menu, which frees this object only after the current message.
        buttons[static_cast<size_t>(FButton)]->Click();
        return;
    }
    default:
        return;
    }
    // A target of -1 leaves the focus where it was, but the key is still used up.
    if (target >= 0) FocusButton(target);
    key = 0;
}

} // namespace qmo
