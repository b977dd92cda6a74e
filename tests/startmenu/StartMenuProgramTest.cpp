// The real program: the start button's message opens the start menu next to the taskbar, a
// second one closes it (and is answered only once the window is gone), and activating another
// window closes it too.
#include "support/MessagePump.h"
#include "support/TestPrograms.h"
#include "support/TestProcess.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <string>

namespace {

using testsupport::TrayExe;

qmo::TKernelHandle Start(const std::wstring& arguments) { return testsupport::StartProgram(TrayExe(), arguments); }

bool WaitUntil(const std::function<bool()>& done, DWORD timeoutMs) { return testsupport::PumpUntil(done, timeoutMs); }

// Each call looks the window up again, so a closed and reopened menu or tray is never reached
// through a stale handle.
HWND Tray() { return ::FindWindowW(L"TTrayForm", L"StartMenuTrayForm"); }
HWND Menu() { return ::FindWindowW(L"TStartMenuForm", L"StartMenuForm"); }

class StartMenuProgramTest : public ::testing::Test {
protected:
    // Any tray already running is stopped before starting, since Tray() would otherwise find that
    // one; RegisterWindowMessageW gives the same id in every process for the same name, so it
    // matches the program's.
    void SetUp() override {
        ASSERT_NE(INVALID_FILE_ATTRIBUTES, ::GetFileAttributesW(TrayExe().c_str())) << "no program to start";
        Stop();
        FProcess = Start(L"");
        ASSERT_TRUE(FProcess);
        ASSERT_TRUE(WaitUntil([] { return Tray() != nullptr; }, 15000));
        FMessage = ::RegisterWindowMessageW(L"MSG_SHOWSTARTMENU");
    }
    void TearDown() override {
        Stop();
        if (FProcess) ::WaitForSingleObject(FProcess.Get(), 10000);
    }
    // Runs the program a second time with /STOP, waits up to 10 s for that run to exit, then up to
    // 5 s for the tray window to go; the last wait's result is not checked.
    static void Stop() {
        if (!Tray()) return;
        if (const qmo::TKernelHandle stopper = Start(L"/STOP")) ::WaitForSingleObject(stopper.Get(), 10000);
        WaitUntil([] { return Tray() == nullptr; }, 5000);
    }
    qmo::TKernelHandle FProcess;
    UINT FMessage = 0;
};

TEST_F(StartMenuProgramTest, TwoMessagesOpenAndClose) {
    for (int round = 0; round < 2; ++round) {
        ::PostMessageW(Tray(), FMessage, 0, 0);
        // PostMessageW returns at once, so the menu's appearance is polled while this thread keeps
        // pumping.
        ASSERT_TRUE(WaitUntil([] { return Menu() && ::IsWindowVisible(Menu()); }, 10000)) << round;
        RECT window{};
        ::GetWindowRect(Menu(), &window);
        if (HWND taskbar = ::FindWindowW(L"Shell_TrayWnd", nullptr)) {
            RECT bar{};
            ::GetWindowRect(taskbar, &bar);
            // The menu's bottom edge is expected on the taskbar's top edge; this is checked only
            // when a Shell_TrayWnd window exists.
            EXPECT_EQ(bar.top, window.bottom);
        }
        // The second message is answered only once the window is gone.
        DWORD_PTR result = 0;
        // SendMessageTimeoutW returns only after the tray has handled the message, so the menu
        // must already be gone on the next line.
        ASSERT_TRUE(::SendMessageTimeoutW(Tray(), FMessage, 0, 0, SMTO_NORMAL, 10000, &result));
        EXPECT_EQ(nullptr, Menu()) << round;
    }
}

TEST_F(StartMenuProgramTest, ActivatingAnotherWindowClosesTheMenu) {
    ::PostMessageW(Tray(), FMessage, 0, 0);
    ASSERT_TRUE(
        WaitUntil([] { return Menu() && ::IsWindowVisible(Menu()) && ::GetForegroundWindow() == Menu(); }, 10000));
    HWND other = ::CreateWindowExW(0, L"STATIC", L"elsewhere", WS_POPUP | WS_VISIBLE, 700, 100, 80, 80, nullptr,
                                   nullptr, nullptr, nullptr);
    ::SetForegroundWindow(other);
    EXPECT_TRUE(WaitUntil([] { return Menu() == nullptr; }, 10000));
    ::DestroyWindow(other);
    // The next message opens a new menu.
    ::PostMessageW(Tray(), FMessage, 0, 0);
    EXPECT_TRUE(WaitUntil([] { return Menu() != nullptr; }, 10000));
}

} // namespace
