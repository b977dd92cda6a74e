#include "ui/PopupMenu.h"
#include "ui/TrayIcon.h"

#include <gtest/gtest.h>

#include "MenuCloser.h"

#include <shellapi.h>

using namespace qmo;

namespace {

NOTIFYICONDATAW IconData(HWND wnd) {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof(data);
    data.hWnd = wnd;
    data.uID = TTrayIcon::IconId;
    return data;
}

// The shell knows the icon when it accepts a change to it.
bool IconPresent(HWND wnd) {
    NOTIFYICONDATAW data = IconData(wnd);
    data.uFlags = NIF_TIP;
    wcscpy(data.szTip, L"Corvelle");
    return ::Shell_NotifyIconW(NIM_MODIFY, &data) != FALSE;
}

TEST(TrayIconTest, AddsItselfAgainWhenTheTaskbarIsCreatedAndPopsItsMenu) {
    TPopupMenu menu;
    menu.Add(L"Item");
    TTrayIcon icon;
    icon.SetIcon(::LoadIconW(nullptr, IDI_APPLICATION));
    icon.SetHint(L"Corvelle");
    icon.SetPopupMenu(&menu);
    EXPECT_FALSE(IconPresent(icon.Handle()));
    icon.SetVisible(true);
    ASSERT_TRUE(IconPresent(icon.Handle()));

    // As after an Explorer restart: the icon is gone until the taskbar's broadcast.
    NOTIFYICONDATAW data = IconData(icon.Handle());
    ASSERT_TRUE(::Shell_NotifyIconW(NIM_DELETE, &data));
    EXPECT_FALSE(IconPresent(icon.Handle()));
    ::SendMessageW(icon.Handle(), ::RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
    EXPECT_TRUE(IconPresent(icon.Handle()));

    // A right click (version 4: the anchor point in wParam) pops the menu there.
    uitest::TMenuCloser closer;
    ::SendMessageW(icon.Handle(), TTrayIcon::CallbackMessage, MAKEWPARAM(100, 200),
                   MAKELPARAM(WM_CONTEXTMENU, TTrayIcon::IconId));
    ASSERT_TRUE(closer.Found);
    EXPECT_EQ(100, closer.Rect.left);
    EXPECT_EQ(200, closer.Rect.top);

    icon.SetVisible(false);
    EXPECT_FALSE(IconPresent(icon.Handle()));
}

} // namespace
