/*
 * Answers the accessibility queries for the start-menu window's client area by mapping fixed child
 * ids to the search box, the list the navigator reports as displayed, the All Programs row and the
 * navigator's right-column buttons counted from kFirstButtonId. Every query except ChildCount
 * checks the attached flag and the navigator pointer first, so after Detach clears them the object
 * answers as empty instead of reaching controls of a destroyed window. The focused child is read
 * from GetFocus and mapped back to the same ids.
 */
#include "startmenu/StartMenuAccessible.h"

#include "controls/ButtonedEdit.h"
#include "controls/AlphaButton.h"
#include "ui/VirtualDrawTree.h"
#include "startmenu/StartMenuNavigator.h"

namespace qmo {

TStartMenuAccessible::TStartMenuAccessible(const TStartMenuParts& parts, TStartMenuNavigator& navigator)
    : TAccessibleObject(L"TStartMenuAccessible"), FParts(parts), FNavigator(&navigator) {}

void TStartMenuAccessible::Detach() noexcept {
    // Both are cleared before Disconnect, so any query that still arrives finds nothing to reach.
    FAttached = false;
    FNavigator = nullptr;
    Disconnect();
}

long TStartMenuAccessible::ChildCount() {
    if (!FNavigator) return 0;
    // Ids 1 to 3 are the fixed children, so the count is 3 plus the buttons: with 15 buttons it is
    // 18.
    return kFirstButtonId - 1 + static_cast<long>(FNavigator->Buttons().size());
}

IDispatch* TStartMenuAccessible::ChildObject(long id) {
    if (!FAttached || !FNavigator) return nullptr;
    switch (id) {
    case kSearchBoxId:
        return FParts.SearchBox.Accessible();
    case kListId: {
        TVirtualDrawTree* list = FNavigator->DisplayedList();
        return list ? list->Accessible() : nullptr;
    }
    case kAllProgramsId:
        return FParts.AllProgramsRow.Accessible();
    default: {
        const auto& buttons = FNavigator->Buttons();
        // Button ids start at 4: id 4 is button 0, and ids below it or past the last button give
        // null.
        const long index = id - kFirstButtonId;
        if (index < 0 || index >= static_cast<long>(buttons.size())) return nullptr;
        return buttons[static_cast<size_t>(index)]->Accessible();
    }
    }
}

bool TStartMenuAccessible::Describe(long id, TAccessibleInfo& info) {
    if (!FAttached || id != CHILDID_SELF) return false;
    info.Name = L"Start menu";
    info.Role = ROLE_SYSTEM_PANE;
    info.State = STATE_SYSTEM_FOCUSABLE;
    const HWND window = FParts.Window();
    if (!window || !::IsWindowVisible(window)) info.State |= STATE_SYSTEM_INVISIBLE;
    // The window counts as focused only while no right-column button holds the keyboard focus; a
    // focused button is reported as its own child instead.
    if (window && ::GetFocus() == window && FNavigator && FNavigator->FocusedButton() < 0)
        info.State |= STATE_SYSTEM_FOCUSED;
    if (window) {
        ::GetClientRect(window, &info.Location);
        ::MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&info.Location), 2);
    }
    return true;
}

IDispatch* TStartMenuAccessible::ParentObject() {
    if (!FAttached || !FParts.Window()) return nullptr;
    IDispatch* object = nullptr;
    // The parent is the window's standard accessible object; null when it cannot be obtained.
    if (FAILED(::AccessibleObjectFromWindow(FParts.Window(), static_cast<DWORD>(OBJID_WINDOW), IID_IDispatch,
                                            reinterpret_cast<void**>(&object))))
        return nullptr;
    return object;
}

long TStartMenuAccessible::FocusedChild() {
    if (!FAttached || !FNavigator) return -1;
    const HWND focus = ::GetFocus();
    if (!focus) return -1;
    if (focus == FParts.SearchBox.Handle()) return kSearchBoxId;
    if (focus == FParts.AllProgramsRow.Handle()) return kAllProgramsId;
    if (TVirtualDrawTree* list = FNavigator->DisplayedList())
        if (focus == list->Handle()) return kListId;
    if (focus == FParts.Window()) {
        const int button = FNavigator->FocusedButton();
        return button >= 0 ? kFirstButtonId + button : CHILDID_SELF;
    }
    return -1;
}

} // namespace qmo
