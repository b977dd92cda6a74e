/*
 * Answers screen readers' queries about a TVirtualDrawTree by reading the tree's public state on
 * each call; apart from a pointer to the tree it keeps nothing. When status text is set it takes
 * child id 1, and rows take the ids that RowChildId and RowOfChildId give, so the numbering always
 * follows the tree. Detach clears the pointer and disconnects, after which the overridden methods
 * answer with zero, false, null or -1. Default actions go through ClickLater, so the click runs
 * after the reader's call has returned.
 */
#include "ui/VirtualTreeAccessible.h"

#include "ui/VirtualDrawTree.h"

namespace qmo {

TVirtualTreeAccessible::TVirtualTreeAccessible(TVirtualDrawTree& tree)
    : TAccessibleObject(L"TVirtualTreeAccessible"), FTree(&tree) {}

void TVirtualTreeAccessible::Detach() noexcept {
    FTree = nullptr;
    Disconnect();
}

// Callers check FTree for null first. The role is read on every call, so changing AccessibleRole
// takes effect at once.
bool TVirtualTreeAccessible::IsButton() const { return FTree->AccessibleRole == ROLE_SYSTEM_PUSHBUTTON; }

long TVirtualTreeAccessible::ChildCount() {
    if (!FTree || IsButton()) return 0;
    // Example: 5 shown rows plus a status give 6 children, ids 1 to 6, with the status at 1.
    return FTree->VisibleCount() + (FTree->AccessibleStatus().empty() ? 0 : 1);
}

bool TVirtualTreeAccessible::Describe(long id, TAccessibleInfo& info) {
    if (!FTree) return false;
    const HWND window = FTree->Handle();
    // A tree with no window, or a hidden one, reports itself invisible with an empty location.
    const bool shown = window && ::IsWindowVisible(window);
    RECT client{};
    // The client rectangle is mapped to screen coordinates because readers expect locations on the
    // screen.
    if (window) {
        ::GetClientRect(window, &client);
        ::MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&client), 2);
    }
    if (id == CHILDID_SELF) {
        info.Role = FTree->AccessibleRole;
        info.State = STATE_SYSTEM_FOCUSABLE;
        if (!shown) info.State |= STATE_SYSTEM_INVISIBLE;
        if (FTree->HasFocus()) info.State |= STATE_SYSTEM_FOCUSED;
        info.Location = shown ? client : RECT{};
        if (IsButton()) {
            info.Name = FTree->NodeText(FTree->GetFirst());
            info.DefaultAction = L"Press";
            if (FTree->HotNode()) info.State |= STATE_SYSTEM_HOTTRACKED;
        } else {
            info.Name = FTree->AccessibleName;
            info.Description = FTree->AccessibleStatus();
        }
        return true;
    }
    // Id 1 means the status only while one is set; otherwise it falls through to the first shown
    // row.
    if (id == 1 && !FTree->AccessibleStatus().empty()) {
        info.Role = ROLE_SYSTEM_ALERT;
        info.Name = FTree->AccessibleStatus();
        info.State = STATE_SYSTEM_READONLY | (shown ? 0 : STATE_SYSTEM_INVISIBLE);
        info.Location = shown ? client : RECT{};
        return true;
    }
    // Ids that match no shown row make RowOfChildId return null, so the query fails.
    PVirtualNode node = FTree->RowOfChildId(id);
    if (!node) return false;
    const bool outline = FTree->AccessibleRole == ROLE_SYSTEM_OUTLINE;
    info.Role = outline ? ROLE_SYSTEM_OUTLINEITEM : ROLE_SYSTEM_LISTITEM;
    info.Name = FTree->NodeText(node);
    // Outline items carry their depth as the value, as the system's tree view does.
    if (outline) info.Value = std::to_wstring(FTree->GetNodeLevel(node));
    info.State = STATE_SYSTEM_FOCUSABLE | STATE_SYSTEM_SELECTABLE;
    if (FTree->Selected(node)) {
        info.State |= STATE_SYSTEM_SELECTED;
        if (FTree->HasFocus()) info.State |= STATE_SYSTEM_FOCUSED;
    }
    if (FTree->HotNode() == node) info.State |= STATE_SYSTEM_HOTTRACKED;
    if (FTree->Expandable(node)) {
        const bool expanded = FTree->Expanded(node);
        info.State |= expanded ? STATE_SYSTEM_EXPANDED : STATE_SYSTEM_COLLAPSED;
        info.DefaultAction = expanded ? L"Collapse" : L"Expand";
    } else {
        info.DefaultAction = L"Open";
    }
    RECT row = FTree->GetDisplayRect(node);
    if (window) ::MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&row), 2);
    RECT seen{};
    // A row scrolled out of the client area stays a child but is marked offscreen.
    if (!shown || !::IntersectRect(&seen, &row, &client)) info.State |= STATE_SYSTEM_OFFSCREEN;
    if (!shown) info.State |= STATE_SYSTEM_INVISIBLE;
    info.Location = row;
    return true;
}

bool TVirtualTreeAccessible::DoDefaultAction(long id) {
    if (!FTree) return false;
    if (id == CHILDID_SELF) {
        // Only the push-button role has an action on the tree itself.
        if (!IsButton() || !FTree->GetFirst()) return false;
        FTree->ClickLater(FTree->GetFirst());
        return true;
    }
    PVirtualNode node = FTree->RowOfChildId(id);
    if (!node) return false;
    FTree->ClickLater(node);
    return true;
}

IDispatch* TVirtualTreeAccessible::ParentObject() {
    // The window that holds the tree answers for the whole of it (the start menu lists its lists).
    if (!FTree || !FTree->HandleAllocated()) return nullptr;
    return ClientObjectOf(::GetAncestor(FTree->Handle(), GA_ROOT));
}

long TVirtualTreeAccessible::FocusedChild() {
    if (!FTree || !FTree->HasFocus()) return -1;
    if (IsButton()) return CHILDID_SELF;
    // With no focused row, or one that is not shown (id 0), the focus is reported on the tree
    // itself.
    const long id = FTree->RowChildId(FTree->FocusedNode());
    return id ? id : CHILDID_SELF;
}

long TVirtualTreeAccessible::SelectedChild() {
    if (!FTree || IsButton()) return -1;
    // The focused row is reported as the selection; -1 means nothing is selected.
    const long id = FTree->RowChildId(FTree->FocusedNode());
    return id ? id : -1;
}

} // namespace qmo
