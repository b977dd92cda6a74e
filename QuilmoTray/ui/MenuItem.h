// One item of a popup menu: caption ("-" makes a separator), check mark, enabled state and click
// handler. An AutoCheck item toggles its own check mark before its click handler runs.
// Owned by its TPopupMenu; user-interface thread only.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

namespace qmo {

class TMenuItem {
public:
    TMenuItem(UINT command, std::wstring caption);

    [[nodiscard]] const std::wstring& Caption() const noexcept { return FCaption; }
    [[nodiscard]] bool IsSeparator() const noexcept { return FCaption == L"-"; }
    [[nodiscard]] bool Checked() const noexcept { return FChecked; }
    void SetChecked(bool checked) noexcept { FChecked = checked; }
    [[nodiscard]] bool Enabled() const noexcept { return FEnabled; }
    void SetEnabled(bool enabled) noexcept { FEnabled = enabled; }
    [[nodiscard]] bool Visible() const noexcept { return FVisible; }
    void SetAutoCheck(bool autoCheck) noexcept { FAutoCheck = autoCheck; }

    // The WM_COMMAND identifier the item is shown with.
    [[nodiscard]] UINT Command() const noexcept { return FCommand; }

    // What choosing the item does: the AutoCheck toggle, then OnClick.
    void Click();
    std::function<void()> OnClick;

private:
    UINT FCommand;
    std::wstring FCaption;
    bool FChecked = false;
    bool FEnabled = true;
    bool FVisible = true;
    bool FAutoCheck = false;
};

} // namespace qmo
