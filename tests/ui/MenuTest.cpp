/*
 * Tests TPopupMenu: where Popup places the menu, and how items react to commands. Popup does not
 * return while its menu is open, so a TMenuCloser is created first; its timer ticks inside the
 * menu loop and closes the menu or chooses from it. Commands sent straight to the menu's handle
 * show that AutoCheck flips the check before OnClick runs, and that a disabled item ignores
 * commands.
 */
#include "ui/PopupMenu.h"

#include <gtest/gtest.h>

#include "MenuCloser.h"

#include <vector>

using namespace qmo;

namespace {

TEST(MenuTest, PopupOpensWithItsCornerAtTheScreenPoint) {
    TPopupMenu menu;
    menu.Add(L"First");
    menu.Add(L"-");
    menu.Add(L"Second");
    int clicks = 0;
    for (size_t i = 0; i < menu.Count(); ++i) menu.Item(i)->OnClick = [&] { ++clicks; };

    // It must exist before Popup, whose menu loop runs the closer's timer; the closer records the
    // menu rectangle before ending it.
    uitest::TMenuCloser closer;
    menu.Popup(100, 200);
    ASSERT_TRUE(closer.Found);
    EXPECT_EQ(100, closer.Rect.left);
    EXPECT_EQ(200, closer.Rect.top);
    EXPECT_EQ(0, clicks);
    // Once Popup has returned, no menu window may be left open.
    EXPECT_EQ(nullptr, uitest::OpenMenuWindow());
}

TEST(MenuTest, AutoCheckItemTogglesBeforeItsClickHandler) {
    TPopupMenu menu;
    TMenuItem* toggle = menu.Add(L"Toggle");
    toggle->SetAutoCheck(true);
    toggle->SetChecked(true);
    TMenuItem* plain = menu.Add(L"Plain");
    plain->SetChecked(true);
    std::vector<bool> seen;
    toggle->OnClick = [&] { seen.push_back(toggle->Checked()); };
    int plainClicks = 0;
    plain->OnClick = [&] { ++plainClicks; };

    ::SendMessageW(menu.Handle(), WM_COMMAND, MAKEWPARAM(toggle->Command(), 0), 0);
    ::SendMessageW(menu.Handle(), WM_COMMAND, MAKEWPARAM(toggle->Command(), 0), 0);
    ::SendMessageW(menu.Handle(), WM_COMMAND, MAKEWPARAM(plain->Command(), 0), 0);
    // The first two commands flip toggle from true to false and back to true before OnClick reads
    // it; plain has no AutoCheck, so it stays checked.
    EXPECT_EQ((std::vector<bool>{false, true}), seen);
    EXPECT_EQ(1, plainClicks);
    EXPECT_TRUE(plain->Checked());

    // Chosen in the open menu with the keyboard: down to the first item, Enter.
    uitest::TMenuCloser chooser([](HWND menuWindow) {
        ::PostMessageW(menuWindow, WM_KEYDOWN, VK_DOWN, 0);
        ::PostMessageW(menuWindow, WM_KEYDOWN, VK_RETURN, 0);
    });
    menu.Popup(100, 200);
    ASSERT_TRUE(chooser.Found);
    // A keyboard choice in the open menu goes through the same path and flips toggle to false
    // again.
    EXPECT_EQ((std::vector<bool>{false, true, false}), seen);

    toggle->SetEnabled(false);
    ::SendMessageW(menu.Handle(), WM_COMMAND, MAKEWPARAM(toggle->Command(), 0), 0);
    // While toggle is disabled, the command runs no OnClick and leaves the check unchanged.
    EXPECT_EQ(3u, seen.size());
    EXPECT_FALSE(toggle->Checked());
}

} // namespace
