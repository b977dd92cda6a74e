/*
 * Answers readers from a live TButtonedEdit until Detach clears the pointer and disconnects. After
 * that, Describe fails, ParentObject returns null and FocusedChild returns -1.
 */
#include "controls/ButtonedEditAccessible.h"

#include "controls/ButtonedEdit.h"

namespace qmo {

TButtonedEditAccessible::TButtonedEditAccessible(TButtonedEdit& edit)
    : TAccessibleObject(L"TButtonedEditAccessible"), FEdit(&edit) {}

void TButtonedEditAccessible::Detach() noexcept {
    FEdit = nullptr;
    Disconnect();
}

bool TButtonedEditAccessible::Describe(long id, TAccessibleInfo& info) {
    if (!FEdit || id != CHILDID_SELF) return false;
    const HWND window = FEdit->Handle();
    info.Role = ROLE_SYSTEM_TEXT;
    info.Name = FEdit->AccessibleName;
    const bool placeholder = FEdit->ShowsPlaceholder && FEdit->ShowsPlaceholder();
    // While the placeholder shows, Value stays unset, so readers get an empty value rather than
    // the hint text.
    if (!placeholder) info.Value = FEdit->Text();
    info.State = STATE_SYSTEM_FOCUSABLE;
    if (!window || !::IsWindowVisible(window)) info.State |= STATE_SYSTEM_INVISIBLE;
    if (window && ::GetFocus() == window) info.State |= STATE_SYSTEM_FOCUSED;
    if (window && ::IsWindowVisible(window)) ::GetWindowRect(window, &info.Location);
    return true;
}

IDispatch* TButtonedEditAccessible::ParentObject() {
    if (!FEdit || !FEdit->Handle()) return nullptr;
    // The parent is the client object of the box's top-level window, not of its immediate parent.
    return ClientObjectOf(::GetAncestor(FEdit->Handle(), GA_ROOT));
}

long TButtonedEditAccessible::FocusedChild() {
    return FEdit && FEdit->Handle() && ::GetFocus() == FEdit->Handle() ? CHILDID_SELF : -1;
}

} // namespace qmo
