// A popup menu of TMenuItem, shown at a screen point. The menu is built from the items each time
// it pops up, so changes to captions and check marks show at the next popup.
//
// Owns its items and a hidden top-level window that takes the foreground while the menu is up
// (without it the menu would not close on a click elsewhere) and receives WM_COMMAND for the
// items. User-interface thread only; usually a member of a form.
#pragma once

#include "ui/MenuItem.h"
#include "ui/WindowBase.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qmo {

class TPopupMenu final : private TWindowBase {
public:
    TPopupMenu();
    ~TPopupMenu() override;

    // Appends an item; the menu keeps ownership.
    TMenuItem* Add(std::wstring caption, std::function<void()> onClick = {});
    [[nodiscard]] size_t Count() const noexcept { return FItems.size(); }
    [[nodiscard]] TMenuItem* Item(size_t index) const { return FItems.at(index).get(); }

    // Shows the menu with its top-left corner at the screen point (moved inside the screen as
    // usual) and returns once it is closed, after the chosen item's click has run.
    void Popup(int x, int y);
    // Runs first thing in Popup: the owner brings the items' state up to date.
    std::function<void()> OnPopup;
    // Runs the item with this command identifier; false when there is none.
    bool DispatchCommand(UINT command);

    // The window that receives WM_COMMAND for the items.
    [[nodiscard]] HWND Handle();

private:
    void CreateParams(TCreateParams& params) override;
    LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

    std::vector<std::unique_ptr<TMenuItem>> FItems;
};

} // namespace qmo
