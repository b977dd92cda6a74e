#include "tray/WinKeyHook.h"

#include "UITestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

using namespace qmo;

namespace {

// What gets past our hook: an observer hook installed first is called after ours.
std::vector<std::pair<UINT, DWORD>> GPassed;
UINT GShowStartMenu = 0;
int GPosted = 0;

LRESULT CALLBACK TargetProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == GShowStartMenu && GShowStartMenu) ++GPosted;
    return ::DefWindowProcW(wnd, msg, wParam, lParam);
}
HHOOK GObserver = nullptr;

LRESULT CALLBACK ObserverProc(int code, WPARAM message, LPARAM event) {
    if (code == HC_ACTION) {
        UINT m = static_cast<UINT>(message);
        if (m == WM_SYSKEYDOWN) m = WM_KEYDOWN;
        if (m == WM_SYSKEYUP) m = WM_KEYUP;
        GPassed.emplace_back(m, reinterpret_cast<KBDLLHOOKSTRUCT*>(event)->vkCode);
    }
    // Nothing reaches the desktop: the test keys must not open anything of Wine's.
    return 1;
}

class WinKeyHookTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Wine delivers injected keys to the foreground window's thread, which then calls the hooks.
        WNDCLASSW wc{};
        wc.lpfnWndProc = TargetProc;
        wc.hInstance = ::GetModuleHandleW(nullptr);
        wc.lpszClassName = L"QmoHookTestTarget";
        ::RegisterClassW(&wc);
        FTarget = ::CreateWindowExW(WS_EX_TOPMOST, wc.lpszClassName, L"", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr,
                                    nullptr, nullptr, nullptr);
        ::SetForegroundWindow(FTarget);
        FMessage = GShowStartMenu = ::RegisterWindowMessageW(L"MSG_SHOWSTARTMENU");
        GPassed.clear();
        GObserver = ::SetWindowsHookExW(WH_KEYBOARD_LL, ObserverProc, ::GetModuleHandleW(nullptr), 0);
        ASSERT_NE(nullptr, GObserver);
        FHook = std::make_unique<TWinKeyHook>(FTarget, FMessage);
        FHook->Install();
        ASSERT_TRUE(FHook->Installed());
    }
    void TearDown() override {
        FHook.reset();
        ::UnhookWindowsHookEx(GObserver);
        ::DestroyWindow(FTarget);
    }

    // Sends the keys from another thread (the hook runs on this one while it pumps), then pumps
    // until `passed` events have come through and a little longer for stragglers.
    int Press(const std::vector<std::pair<WORD, bool>>& keys, size_t passed) {
        std::atomic<bool> sent{false};
        std::thread sender([&] {
            for (auto [vk, up] : keys) {
                INPUT in{};
                in.type = INPUT_KEYBOARD;
                in.ki.wVk = vk;
                in.ki.dwFlags =
                    (up ? KEYEVENTF_KEYUP : 0) | (vk == VK_LWIN || vk == VK_RWIN ? KEYEVENTF_EXTENDEDKEY : 0);
                ::SendInput(1, &in, sizeof(in));
                ::Sleep(20);
            }
            sent = true;
        });
        for (int i = 0; i < 500 && !sent; ++i) uitest::PumpUntil([] { return false; }, 20);
        sender.join();
        uitest::PumpUntil([&] { return GPassed.size() >= passed; }, 2000);
        uitest::PumpUntil([] { return false; }, 100);
        return std::exchange(GPosted, 0);
    }

    HWND FTarget = nullptr;
    UINT FMessage = 0;
    std::unique_ptr<TWinKeyHook> FHook;
};

TEST_F(WinKeyHookTest, TapTogglesAndIsSwallowed) {
    EXPECT_EQ(1, Press({{VK_LWIN, false}, {VK_LWIN, true}}, 0));
    EXPECT_TRUE(GPassed.empty());
    EXPECT_EQ(1, Press({{VK_RWIN, false}, {VK_RWIN, true}}, 0));
    EXPECT_TRUE(GPassed.empty());
}

TEST_F(WinKeyHookTest, CombinationReissuesTheWindowsKeyAndPostsNothing) {
    EXPECT_EQ(0, Press({{VK_LWIN, false}, {'E', false}, {'E', true}, {VK_LWIN, true}}, 4));
    // The swallowed press is handed to the system along with the combination.
    std::vector<std::pair<UINT, DWORD>> expectedSet = {
        {WM_KEYDOWN, VK_LWIN}, {WM_KEYDOWN, 'E'}, {WM_KEYUP, 'E'}, {WM_KEYUP, VK_LWIN}};
    ASSERT_EQ(4u, GPassed.size());
    for (auto& e : expectedSet) EXPECT_NE(GPassed.end(), std::find(GPassed.begin(), GPassed.end(), e));
    EXPECT_TRUE(FHook->Armed());
    // Afterwards a plain tap opens the menu again.
    GPassed.clear();
    EXPECT_EQ(1, Press({{VK_LWIN, false}, {VK_LWIN, true}}, 0));
}

TEST_F(WinKeyHookTest, AltHeldTapCountsAsATap) {
    EXPECT_EQ(1, Press({{VK_MENU, false}, {VK_LWIN, false}, {VK_LWIN, true}, {VK_MENU, true}}, 2));
}

TEST_F(WinKeyHookTest, BothKeysPostTwice) {
    EXPECT_EQ(2, Press({{VK_LWIN, false}, {VK_RWIN, false}, {VK_RWIN, true}, {VK_LWIN, true}}, 0));
}

// After a tap the keys typed are held back, in order, and given on when the search box is ready;
// a Windows-key combination in between is not held.
TEST_F(WinKeyHookTest, KeysAfterATapAreHeldThenDeliveredInOrder) {
    const std::vector<std::pair<WORD, bool>> typed = {
        {VK_LWIN, false}, {VK_LWIN, true}, {VK_SHIFT, false}, {'N', false},       {'N', true},
        {VK_SHIFT, true}, {'O', false},    {'O', true},       {VK_RETURN, false}, {VK_RETURN, true}};
    EXPECT_EQ(1, Press(typed, 0));
    EXPECT_TRUE(GPassed.empty()) << "a held key reached the window";
    EXPECT_TRUE(FHook->Holding());
    FHook->DeliverHeld();
    ASSERT_TRUE(uitest::PumpUntil([] { return GPassed.size() >= 8; }, 3000));
    uitest::PumpUntil([] { return false; }, 100);
    const std::vector<std::pair<UINT, DWORD>> expected = {
        {WM_KEYDOWN, VK_SHIFT}, {WM_KEYDOWN, 'N'}, {WM_KEYUP, 'N'},         {WM_KEYUP, VK_SHIFT},
        {WM_KEYDOWN, 'O'},      {WM_KEYUP, 'O'},   {WM_KEYDOWN, VK_RETURN}, {WM_KEYUP, VK_RETURN}};
    EXPECT_EQ(expected, GPassed);
    EXPECT_TRUE(uitest::PumpUntil([this] { return !FHook->Holding(); }, 3000));
}

// No menu takes the keys: after the hold time they go back to the window that had the focus, in
// order; a key pressed before the tap has its release let through at once.
TEST_F(WinKeyHookTest, HeldKeysGoBackWhenNoMenuTakesThem) {
    EXPECT_EQ(1,
              Press({{'Q', false},
                     {VK_LWIN, false},
                     {VK_LWIN, true},
                     {'Q', true},
                     {'A', false},
                     {'A', true},
                     {'B', false},
                     {'B', true}},
                    2));
    EXPECT_EQ((std::vector<std::pair<UINT, DWORD>>{{WM_KEYDOWN, 'Q'}, {WM_KEYUP, 'Q'}}), GPassed);
    GPassed.clear();
    ASSERT_TRUE(uitest::PumpUntil([] { return GPassed.size() >= 4; }, TWinKeyHook::kHoldMs + 3000));
    const std::vector<std::pair<UINT, DWORD>> expected = {
        {WM_KEYDOWN, 'A'}, {WM_KEYUP, 'A'}, {WM_KEYDOWN, 'B'}, {WM_KEYUP, 'B'}};
    EXPECT_EQ(expected, GPassed);
}

TEST_F(WinKeyHookTest, ACombinationWhileHoldingIsNotHeld) {
    EXPECT_EQ(1, Press({{VK_LWIN, false}, {VK_LWIN, true}}, 0));
    EXPECT_EQ(0, Press({{VK_LWIN, false}, {'E', false}, {'E', true}, {VK_LWIN, true}}, 4));
    EXPECT_EQ(4u, GPassed.size()); // the combination and its re-issued Windows key, nothing held
    FHook->GiveBackHeld();
}

// The hook answers on a thread of its own: a user-interface thread that does not look at its
// messages for a while does not hold the keyboard up, and the taps are seen meanwhile.
TEST(WinKeyHookThreadTest, AStalledOwnerThreadDoesNotDelayTheHook) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = ::DefWindowProcW;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.lpszClassName = L"QmoHookStallTarget";
    ::RegisterClassW(&wc);
    const HWND target = ::CreateWindowExW(WS_EX_TOPMOST, wc.lpszClassName, L"", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50,
                                          nullptr, nullptr, nullptr, nullptr);
    ::SetForegroundWindow(target);
    {
        TWinKeyHook hook(target, ::RegisterWindowMessageW(L"MSG_SHOWSTARTMENU"));
        hook.Install();
        ASSERT_TRUE(hook.Installed());
        std::atomic<ULONGLONG> seenAfter{0};
        std::thread sender([&] {
            const ULONGLONG start = ::GetTickCount64();
            for (bool up : {false, true}) {
                INPUT in{};
                in.type = INPUT_KEYBOARD;
                in.ki.wVk = VK_LWIN;
                in.ki.dwFlags = KEYEVENTF_EXTENDEDKEY | (up ? KEYEVENTF_KEYUP : 0);
                ::SendInput(1, &in, sizeof(in));
            }
            for (int i = 0; i < 300; ++i) {
                if (hook.TakeToggle()) {
                    seenAfter = ::GetTickCount64() - start + 1;
                    return;
                }
                ::Sleep(5);
            }
        });
        ::Sleep(2000); // the owner thread stalls
        sender.join();
        EXPECT_NE(0u, seenAfter.load()) << "the tap was not seen while the owner stalled";
        EXPECT_LT(seenAfter.load(), 1000u);
        hook.GiveBackHeld();
    }
    ::DestroyWindow(target);
}

TEST(WinKeyHookInstallTest, InstallAndRemoveAreIdempotentAndOneHookAtATime) {
    TWinKeyHook hook(nullptr, 0), other(nullptr, 0);
    hook.Remove();
    hook.Remove();
    EXPECT_FALSE(hook.Installed());
    hook.Install();
    hook.Install();
    EXPECT_TRUE(hook.Installed());
    other.Install(); // the procedure serves one object
    EXPECT_FALSE(other.Installed());
    hook.Remove();
    EXPECT_FALSE(TWinKeyHook::AnyInstalled());
    other.Install();
    EXPECT_TRUE(other.Installed());
}

} // namespace
