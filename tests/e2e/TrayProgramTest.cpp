// Starts the real QuilmoTray64.exe in its modes, as a user and the setup package would.
#include "support/TestPrograms.h"
#include "support/TestProcess.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

#include <string>

namespace {

using testsupport::Ended;
using testsupport::TrayExe;

std::wstring DataFolder() {
    wchar_t appData[MAX_PATH];
    ::SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, appData);
    return std::wstring(appData) + L"\\Quilmo";
}

// Starts the program with a command line; the process handle, or empty.
qmo::TKernelHandle Start(const std::wstring& arguments) { return testsupport::StartProgram(TrayExe(), arguments); }

HWND WaitForTrayWindow(DWORD timeoutMs) {
    const ULONGLONG end = ::GetTickCount64() + timeoutMs;
    do {
        if (HWND wnd = ::FindWindowW(L"TTrayForm", L"StartMenuTrayForm")) return wnd;
        ::Sleep(20);
    } while (::GetTickCount64() < end);
    return nullptr;
}

int CountTrayWindows() {
    int count = 0;
    HWND wnd = nullptr;
    while ((wnd = ::FindWindowExW(nullptr, wnd, L"TTrayForm", L"StartMenuTrayForm"))) ++count;
    return count;
}

class TrayProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(INVALID_FILE_ATTRIBUTES, ::GetFileAttributesW(TrayExe().c_str())) << "no program to start";
        StopAll();
    }
    void TearDown() override { StopAll(); }
    static void StopAll() {
        if (!::FindWindowW(L"TTrayForm", L"StartMenuTrayForm")) return;
        if (const qmo::TKernelHandle stopper = Start(L"/STOP")) (void)Ended(stopper.Get(), 10000);
        for (int i = 0; i < 200 && ::FindWindowW(L"TTrayForm", L"StartMenuTrayForm"); ++i) ::Sleep(20);
    }
};

TEST_F(TrayProgramTest, ResidentStartSingleInstanceAndStop) {
    // A first start on a fresh profile seeds the recent-programs file before the window exists.
    ::CreateDirectoryW(DataFolder().c_str(), nullptr);
    const std::wstring mru = DataFolder() + L"\\mru.dat";
    ::DeleteFileW(mru.c_str());

    qmo::TKernelHandle resident = Start(L"");
    ASSERT_TRUE(resident);
    HWND tray = WaitForTrayWindow(15000);
    ASSERT_NE(nullptr, tray);
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, ::GetFileAttributesW(mru.c_str()));
    EXPECT_FALSE(::IsWindowVisible(tray));

    // A second start leaves at once and leaves one instance.
    qmo::TKernelHandle second = Start(L"/STARTUP");
    ASSERT_TRUE(second);
    EXPECT_TRUE(Ended(second.Get(), 10000));
    EXPECT_EQ(1, CountTrayWindows());
    EXPECT_FALSE(Ended(resident.Get(), 0));

    // "/stop" in any case ends it within about half a second of the signal.
    qmo::TKernelHandle stopper = Start(L"/sToP");
    ASSERT_TRUE(stopper);
    EXPECT_TRUE(Ended(stopper.Get(), 10000));
    EXPECT_TRUE(Ended(resident.Get(), 3000));
    EXPECT_EQ(nullptr, ::FindWindowW(L"TTrayForm", L"StartMenuTrayForm"));

    // A later resident start is not affected by the stop of the earlier one.
    resident = Start(L"");
    ASSERT_TRUE(resident);
    EXPECT_NE(nullptr, WaitForTrayWindow(15000));
    EXPECT_FALSE(Ended(resident.Get(), 700));
    StopAll();
    EXPECT_TRUE(Ended(resident.Get(), 3000));
}

TEST_F(TrayProgramTest, StopWithTrailingBlankStartsResident) {
    qmo::TKernelHandle resident = Start(L"\"/STOP \"");
    ASSERT_TRUE(resident);
    EXPECT_NE(nullptr, WaitForTrayWindow(15000));
    EXPECT_FALSE(Ended(resident.Get(), 0));
    StopAll();
    EXPECT_TRUE(Ended(resident.Get(), 3000));
}

TEST_F(TrayProgramTest, ExistingRecentProgramsFileIsLeftAlone) {
    ::CreateDirectoryW(DataFolder().c_str(), nullptr);
    const std::wstring mru = DataFolder() + L"\\mru.dat";
    qmo::TKernelHandle f(::CreateFileW(mru.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    DWORD written;
    ::WriteFile(f.Get(), "keep>1\r\n", 8, &written, nullptr);
    f.Reset();

    qmo::TKernelHandle resident = Start(L"");
    ASSERT_NE(nullptr, WaitForTrayWindow(15000));
    StopAll();
    (void)Ended(resident.Get(), 3000);

    char buffer[32] = {};
    f.Reset(::CreateFileW(mru.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    DWORD read = 0;
    ::ReadFile(f.Get(), buffer, sizeof(buffer), &read, nullptr);
    f.Reset();
    EXPECT_EQ(std::string("keep>1\r\n"), std::string(buffer, read));
}

TEST_F(TrayProgramTest, PopupMenuMessageFromAnotherProcessOpensTheTrayMenu) {
    qmo::TKernelHandle resident = Start(L"");
    HWND tray = WaitForTrayWindow(15000);
    ASSERT_NE(nullptr, tray);
    const UINT popup = ::RegisterWindowMessageW(L"MSG_SHOWPOPUPMENU");
    ASSERT_TRUE(::PostMessageW(tray, popup, 100, 200));

    DWORD trayThread = ::GetWindowThreadProcessId(tray, nullptr);
    HWND menu = nullptr;
    for (int i = 0; i < 250 && !menu; ++i) {
        ::Sleep(20);
        ::EnumThreadWindows(
            trayThread,
            [](HWND wnd, LPARAM param) -> BOOL {
                wchar_t name[16] = {};
                ::GetClassNameW(wnd, name, 16);
                if (lstrcmpW(name, L"#32768") == 0 && ::IsWindowVisible(wnd)) {
                    *reinterpret_cast<HWND*>(param) = wnd;
                    return FALSE;
                }
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&menu));
    }
    ASSERT_NE(nullptr, menu);
    RECT rect;
    ::GetWindowRect(menu, &rect);
    EXPECT_EQ(100, rect.left);
    EXPECT_EQ(200, rect.top);

    // Escape closes it without choosing anything; the program goes on.
    ::PostMessageW(menu, WM_KEYDOWN, VK_ESCAPE, 0);
    for (int i = 0; i < 100 && ::IsWindowVisible(menu); ++i) ::Sleep(20);
    EXPECT_FALSE(Ended(resident.Get(), 0));
    StopAll();
    EXPECT_TRUE(Ended(resident.Get(), 3000));
}

} // namespace
