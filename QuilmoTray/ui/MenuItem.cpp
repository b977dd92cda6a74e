/*
 * Carries out a chosen item's click, which disabled items and separators ignore.
 */
#include "ui/MenuItem.h"

namespace qmo {

TMenuItem::TMenuItem(UINT command, std::wstring caption) : FCommand(command), FCaption(std::move(caption)) {}

void TMenuItem::Click() {
    if (!FEnabled || IsSeparator()) return;
    if (FAutoCheck) FChecked = !FChecked;
    if (OnClick) OnClick();
}

} // namespace qmo
