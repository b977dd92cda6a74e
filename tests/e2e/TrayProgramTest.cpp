// Starts the real QuilmoTray64.exe in its modes, as a user and the setup package would.
#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

#include <string>

namespace {

std::wstring TrayExe() {
    wchar_t self[MAX_PATH];
    ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring path(self);
    path.resize(path.rfind(L'\\'));               // tests\e2e
    path.resize(path.rfind(L'\\'));               // tests
    path.resize(path.rfind(L'\\'));               // the build folder
    return path + L"\\QuilmoTray\\tray\\QuilmoTray64.exe";
}

std::wstring DataFolder() {
    wchar_t appData[MAX_PATH];
    ::SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, appData);
    return std::wstring(appData) + L"\\Quilmo";
}

// Starts the program with a command line; the process handle, or null.
HANDLE Start(const std::wstring& arguments) {
    std::wstring line = L"\"" + TrayExe() + L"\"" + (arguments.empty() ? L"" : L" " + arguments);
    STARTUPINFOW si{sizeof(si)};
    PROCESS_INFORMATION pi{};
    if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return nullptr;
    ::CloseHandle(pi.hThread);
    return pi.hProcess;
}

HWND WaitForTrayWindow(DWORD timeoutMs) {
    const ULONGLONG end = ::GetTickCount64() + timeoutMs;
    do {
        if (HWND wnd = ::FindWindowW(L"TTrayForm", L"StartMenuTrayForm")) return wnd;
        ::Sleep(20);
    } while (::GetTickCount64() < end);
    return nullptr;
}

bool Ended(HANDLE process, DWORD timeoutMs) {
    return ::WaitForSingleObject(process, timeoutMs) == WAIT_OBJECT_0;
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
        HANDLE stopper = Start(L"/STOP");
        if (stopper) { Ended(stopper, 10000); ::CloseHandle(stopper); }
        for (int i = 0; i < 200 && ::FindWindowW(L"TTrayForm", L"StartMenuTrayForm"); ++i) ::Sleep(20);
    }
};

TEST_F(TrayProgramTest, ResidentStartSingleInstanceAndStop) {
    // A first start on a fresh profile seeds the recent-programs file before the window exists.
    ::CreateDirectoryW(DataFolder().c_str(), nullptr);
    const std::wstring mru = DataFolder() + L"\\mru.dat";
    ::DeleteFileW(mru.c_str());

    HANDLE resident = Start(L"");
    ASSERT_NE(nullptr, resident);
    HWND tray = WaitForTrayWindow(15000);
    ASSERT_NE(nullptr, tray);
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, ::GetFileAttributesW(mru.c_str()));
    EXPECT_FALSE(::IsWindowVisible(tray));

    // A second start leaves at once and leaves one instance.
    HANDLE second = Start(L"/STARTUP");
    ASSERT_NE(nullptr, second);
    EXPECT_TRUE(Ended(second, 10000));
    ::CloseHandle(second);
    EXPECT_EQ(1, CountTrayWindows());
    EXPECT_FALSE(Ended(resident, 0));

    // "/stop" in any case ends it within about half a second of the signal.
    HANDLE stopper = Start(L"/sToP");
    ASSERT_NE(nullptr, stopper);
    EXPECT_TRUE(Ended(stopper, 10000));
    ::CloseHandle(stopper);
    EXPECT_TRUE(Ended(resident, 3000));
    ::CloseHandle(resident);
    EXPECT_EQ(nullptr, ::FindWindowW(L"TTrayForm", L"StartMenuTrayForm"));

    // A later resident start is not affected by the stop of the earlier one.
    resident = Start(L"");
    ASSERT_NE(nullptr, resident);
    EXPECT_NE(nullptr, WaitForTrayWindow(15000));
    EXPECT_FALSE(Ended(resident, 700));
    StopAll();
    EXPECT_TRUE(Ended(resident, 3000));
    ::CloseHandle(resident);
}

TEST_F(TrayProgramTest, StopWithTrailingBlankStartsResident) {
    HANDLE resident = Start(L"\"/STOP \"");
    ASSERT_NE(nullptr, resident);
    EXPECT_NE(nullptr, WaitForTrayWindow(15000));
    EXPECT_FALSE(Ended(resident, 0));
    StopAll();
    EXPECT_TRUE(Ended(resident, 3000));
    ::CloseHandle(resident);
}

TEST_F(TrayProgramTest, ExistingRecentProgramsFileIsLeftAlone) {
    ::CreateDirectoryW(DataFolder().c_str(), nullptr);
    const std::wstring mru = DataFolder() + L"\\mru.dat";
    HANDLE f = ::CreateFileW(mru.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written;
    ::WriteFile(f, "keep>1\r\n", 8, &written, nullptr);
    ::CloseHandle(f);

    HANDLE resident = Start(L"");
    ASSERT_NE(nullptr, WaitForTrayWindow(15000));
    StopAll();
    Ended(resident, 3000);
    ::CloseHandle(resident);

    char buffer[32] = {};
    f = ::CreateFileW(mru.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    DWORD read = 0;
    ::ReadFile(f, buffer, sizeof(buffer), &read, nullptr);
    ::CloseHandle(f);
    EXPECT_EQ(std::string("keep>1\r\n"), std::string(buffer, read));
}

TEST_F(TrayProgramTest, PopupMenuMessageFromAnotherProcessOpensTheTrayMenu) {
    HANDLE resident = Start(L"");
    HWND tray = WaitForTrayWindow(15000);
    ASSERT_NE(nullptr, tray);
    const UINT popup = ::RegisterWindowMessageW(L"MSG_SHOWPOPUPMENU");
    ASSERT_TRUE(::PostMessageW(tray, popup, 100, 200));

    DWORD trayThread = ::GetWindowThreadProcessId(tray, nullptr);
    HWND menu = nullptr;
    for (int i = 0; i < 250 && !menu; ++i) {
        ::Sleep(20);
        ::EnumThreadWindows(trayThread, [](HWND wnd, LPARAM param) -> BOOL {
            wchar_t name[16] = {};
            ::GetClassNameW(wnd, name, 16);
            if (lstrcmpW(name, L"#32768") == 0 && ::IsWindowVisible(wnd)) {
                *reinterpret_cast<HWND*>(param) = wnd;
                return FALSE;
            }
            return TRUE;
        }, reinterpret_cast<LPARAM>(&menu));
    }
    ASSERT_NE(nullptr, menu);
    RECT rect;
    ::GetWindowRect(menu, &rect);
    EXPECT_EQ(100, rect.left);
    EXPECT_EQ(200, rect.top);

    // Escape closes it without choosing anything; the program goes on.
    ::PostMessageW(menu, WM_KEYDOWN, VK_ESCAPE, 0);
    for (int i = 0; i < 100 && ::IsWindowVisible(menu); ++i) ::Sleep(20);
    EXPECT_FALSE(Ended(resident, 0));
    StopAll();
    EXPECT_TRUE(Ended(resident, 3000));
    ::CloseHandle(resident);
}

} // namespace
