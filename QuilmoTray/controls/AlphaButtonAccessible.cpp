/*
 * Answers screen-reader queries for one TAlphaButton by reading the button's state at each call,
 * and presses it on request. After Detach the queries that need the button return false, null or
 * -1, since the object may outlive its button.
 */
#include "controls/AlphaButtonAccessible.h"

#include "controls/AlphaButton.h"
#include "controls/ControlHost.h"

namespace qmo {

TAlphaButtonAccessible::TAlphaButtonAccessible(TAlphaButton& button)
    : TAccessibleObject(L"TAlphaButtonAccessible"), FButton(&button) {}

void TAlphaButtonAccessible::Detach() noexcept {
    FButton = nullptr;
    // Expiring the token makes clicks already queued by DoDefaultAction do nothing.
    FLifeToken.reset();
    Disconnect();
}

bool TAlphaButtonAccessible::Describe(long id, TAccessibleInfo& info) {
    if (!FButton || id != CHILDID_SELF) return false;
    const HWND window = FButton->Host() ? FButton->Host()->Window() : nullptr;
    info.Role = ROLE_SYSTEM_PUSHBUTTON;
    info.Name = FButton->AccessibleName.empty() ? FButton->Caption() : FButton->AccessibleName;
    info.DefaultAction = L"Press";
    info.State = STATE_SYSTEM_FOCUSABLE;
    // Shown only when both the button and its host window are visible; only a shown button reports
    // a location.
    const bool shown = FButton->Visible() && window && ::IsWindowVisible(window);
    if (!shown) info.State |= STATE_SYSTEM_INVISIBLE;
    if (!FButton->Enabled()) info.State |= STATE_SYSTEM_UNAVAILABLE;
    if (FButton->Focused() && window && ::GetFocus() == window) info.State |= STATE_SYSTEM_FOCUSED;
    if (FButton->Hot()) info.State |= STATE_SYSTEM_HOTTRACKED;
    if (FButton->Down()) info.State |= STATE_SYSTEM_PRESSED;
    if (shown) {
        info.Location = FButton->BoundsRect();
        ::MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&info.Location), 2);
    }
    return true;
}

bool TAlphaButtonAccessible::DoDefaultAction(long id) {
    if (!FButton || id != CHILDID_SELF || !FButton->Enabled() || !FButton->Visible()) return false;
    std::weak_ptr<bool> alive = FLifeToken;
    TAlphaButton* button = FButton;
    // Later: a click may open the shut-down menu or close the window that holds the button.
    RunSoon([alive, button] {
        if (!alive.expired()) button->Click();
    });
    return true;
}

IDispatch* TAlphaButtonAccessible::ParentObject() {
    if (!FButton || !FButton->Host()) return nullptr;
    return ClientObjectOf(FButton->Host()->Window());
}

long TAlphaButtonAccessible::FocusedChild() {
    if (!FButton || !FButton->Focused() || !FButton->Host()) return -1;
    return ::GetFocus() == FButton->Host()->Window() ? CHILDID_SELF : -1;
}

} // namespace qmo
