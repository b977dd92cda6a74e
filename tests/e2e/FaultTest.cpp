// The real program under faults from outside: a stop request while it works, Explorer's taskbar
// restarting, wild window messages from another process and odd command lines.
#include "MenuDriver.h"
#include "support/TestPrograms.h"
#include "support/TestProcess.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>

#include <climits>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using testsupport::Ended;
using testsupport::TrayExe;

std::wstring KnownFolder(int csidl) {
    wchar_t path[MAX_PATH];
    ::SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path);
    return path;
}

std::wstring DataFolder() { return KnownFolder(CSIDL_APPDATA) + L"\\Quilmo\\"; }

std::string ReadAll(const std::wstring& path) {
    std::string bytes;
    const qmo::TKernelHandle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                                OPEN_EXISTING, 0, nullptr));
    if (!file) return "<missing>";
    char buffer[8192];
    DWORD read = 0;
    while (::ReadFile(file.Get(), buffer, sizeof(buffer), &read, nullptr) && read) bytes.append(buffer, read);
    return bytes;
}

void WriteAll(const std::wstring& path, const std::string& bytes) {
    const qmo::TKernelHandle file(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    DWORD written = 0;
    ::WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// A visible popup menu of a thread, or null.
HWND VisibleMenuOf(DWORD thread) {
    HWND menu = nullptr;
    ::EnumThreadWindows(
        thread,
        [](HWND wnd, LPARAM param) -> BOOL {
            wchar_t name[16] = {};
            ::GetClassNameW(wnd, name, 16);
            if (lstrcmpW(name, L"#32768") != 0 || !::IsWindowVisible(wnd)) return TRUE;
            *reinterpret_cast<HWND*>(param) = wnd;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&menu));
    return menu;
}

class FaultTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(INVALID_FILE_ATTRIBUTES, ::GetFileAttributesW(TrayExe().c_str())) << "no program to start";
        StopAll();
    }
    void TearDown() override { StopAll(); }

    static void StopAll() {
        if (!e2e::Tray()) return;
        if (const qmo::TKernelHandle stopper = testsupport::StartProgram(TrayExe(), L"/STOP"))
            (void)Ended(stopper.Get(), 10000);
        for (int i = 0; i < 250 && e2e::Tray(); ++i) ::Sleep(20);
    }
    static qmo::TKernelHandle StartResident(const std::wstring& arguments = L"") {
        qmo::TKernelHandle process = testsupport::StartProgram(TrayExe(), arguments);
        for (int i = 0; process && i < 750 && !e2e::Tray(); ++i) ::Sleep(20);
        return process;
    }
};

// A stop request in the middle of work: a search walking a large tree, All Programs loading a
// large Programs folder, icons loading for it. The program ends within the stop protocol's 3 s
// (the stoppers that touch files wait that long) and leaves the recent-programs file whole.
TEST_F(FaultTest, StopInTheMiddleOfWorkEndsInTimeAndKeepsTheRecentProgramsFile) {
    // 200 entries at the top of the user's Programs folder and 100 folders of 30 below them.
    const std::wstring root = KnownFolder(CSIDL_PROGRAMS) + L"\\";
    std::vector<std::wstring> files, folders;
    for (int i = 0; i < 200; ++i) files.push_back(root + L"qmofault item " + std::to_wstring(i) + L".exe");
    for (int f = 0; f < 100; ++f) {
        const std::wstring folder = root + L"qmofault folder " + std::to_wstring(f);
        folders.push_back(folder);
        ::CreateDirectoryW(folder.c_str(), nullptr);
        for (int i = 0; i < 30; ++i) files.push_back(folder + L"\\qmofault tool " + std::to_wstring(i) + L".exe");
    }
    for (const auto& file : files) WriteAll(file, "MZ");
    struct TRemoveTree {
        std::vector<std::wstring>& Files;
        std::vector<std::wstring>& Folders;
        ~TRemoveTree() {
            for (const auto& file : Files) ::DeleteFileW(file.c_str());
            for (const auto& folder : Folders) ::RemoveDirectoryW(folder.c_str());
        }
    } removeTree{files, folders};

    ::CreateDirectoryW(DataFolder().c_str(), nullptr);
    const std::wstring mru = DataFolder() + L"mru.dat";
    struct TRestore {
        std::wstring Path;
        std::string Bytes;
        ~TRestore() {
            if (Bytes == "<missing>") ::DeleteFileW(Path.c_str());
            else WriteAll(Path, Bytes);
        }
    } restoreRecent{mru, ReadAll(mru)};
    const std::string recent = Narrow(files[0]) + ">3\r\n" + Narrow(files[250]) + ">1\r\n";

    struct Stage {
        const char* name;
        bool allPrograms;
        const wchar_t* search;
        DWORD settle; // after the action, before the stop request
    };
    const Stage stages[] = {
        {"All Programs loading", true, nullptr, 0},
        {"icons loading", true, nullptr, 150},
        {"search walking", false, L"qmofault", 800}, // the search is due 700 ms after the last key
    };
    for (const Stage& stage : stages) {
        SCOPED_TRACE(stage.name);
        WriteAll(mru, recent);
        const qmo::TKernelHandle resident = StartResident();
        ASSERT_NE(nullptr, e2e::Tray());
        ASSERT_TRUE(e2e::OpenMenu());
        if (stage.allPrograms) {
            ASSERT_TRUE(e2e::ClickAllPrograms());
        }
        if (stage.search) {
            ASSERT_TRUE(e2e::TypeIntoSearchBox(stage.search));
        }
        ::Sleep(stage.settle);

        // What "/STOP" does, timed from the signal itself rather than from starting a process.
        const ULONGLONG requested = ::GetTickCount64();
        {
            const qmo::TKernelHandle stop(::OpenEventW(EVENT_MODIFY_STATE, FALSE, L"Global\\Quilmo_APP_STOP"));
            ASSERT_TRUE(stop);
            ASSERT_TRUE(::SetEvent(stop.Get()));
        }
        ULONGLONG windowGone = 0;
        while (!Ended(resident.Get(), 10) && ::GetTickCount64() - requested < 20000)
            if (!windowGone && !e2e::Tray()) windowGone = ::GetTickCount64();
        const ULONGLONG ended = ::GetTickCount64();
        std::printf("%s: ended %llu ms after the stop request (window gone at %llu ms)\n", stage.name,
                    ended - requested, windowGone ? windowGone - requested : 0ull);
        EXPECT_LE(ended - requested, 3000u)
            << "the program ended " << ended - requested << " ms after the stop request, its window "
            << windowGone - requested << " ms after it";
        EXPECT_TRUE(Ended(resident.Get(), 0));
        EXPECT_EQ(recent, ReadAll(mru));
        EXPECT_EQ(INVALID_FILE_ATTRIBUTES, ::GetFileAttributesW((mru + L".tmp").c_str()));
    }
}

// Explorer restarting announces a new taskbar; the program puts its icon back into it.
TEST_F(FaultTest, TaskbarRestartBringsTheTrayIconBack) {
    const qmo::TKernelHandle resident = StartResident();
    ASSERT_NE(nullptr, e2e::Tray());
    DWORD pid = 0;
    ::GetWindowThreadProcessId(e2e::Tray(), &pid);
    struct TFind {
        DWORD Pid;
        HWND Found;
    } find{pid, nullptr};
    ::EnumWindows(
        [](HWND wnd, LPARAM param) -> BOOL {
            auto& f = *reinterpret_cast<TFind*>(param);
            DWORD owner = 0;
            wchar_t name[64] = {};
            ::GetWindowThreadProcessId(wnd, &owner);
            ::GetClassNameW(wnd, name, 64);
            if (owner != f.Pid || lstrcmpW(name, L"TTrayIconWindow") != 0) return TRUE;
            f.Found = wnd;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&find));
    ASSERT_NE(nullptr, find.Found);

    // The icon as the taskbar knows it: changing its tip succeeds only while it is there.
    auto iconThere = [&] {
        NOTIFYICONDATAW data{};
        data.cbSize = sizeof(data);
        data.hWnd = find.Found;
        data.uID = 1;
        data.uFlags = NIF_TIP;
        wcscpy(data.szTip, L"Corvelle");
        return ::Shell_NotifyIconW(NIM_MODIFY, &data) != FALSE;
    };
    ASSERT_TRUE(iconThere());
    // A new taskbar starts without the icons of the old one.
    NOTIFYICONDATAW gone{};
    gone.cbSize = sizeof(gone);
    gone.hWnd = find.Found;
    gone.uID = 1;
    ASSERT_TRUE(::Shell_NotifyIconW(NIM_DELETE, &gone));
    ASSERT_FALSE(iconThere());

    DWORD_PTR result = 0;
    ::SendMessageTimeoutW(HWND_BROADCAST, ::RegisterWindowMessageW(L"TaskbarCreated"), 0, 0, SMTO_ABORTIFHUNG, 5000,
                          &result);
    bool back = false;
    for (int i = 0; i < 100 && !(back = iconThere()); ++i) ::Sleep(20);
    EXPECT_TRUE(back);
    EXPECT_FALSE(Ended(resident.Get(), 0));
}

// Messages with parameters nobody sends: the popup menu at points far off every screen is put on
// the screen, other codes of the start button's messages do nothing, and the program goes on.
TEST_F(FaultTest, WildMessagesFromAnotherProcessDoNoHarm) {
    const qmo::TKernelHandle resident = StartResident();
    HWND tray = e2e::Tray();
    ASSERT_NE(nullptr, tray);
    const DWORD thread = ::GetWindowThreadProcessId(tray, nullptr);
    const UINT popup = ::RegisterWindowMessageW(L"MSG_SHOWPOPUPMENU");
    const RECT screen{::GetSystemMetrics(SM_XVIRTUALSCREEN), ::GetSystemMetrics(SM_YVIRTUALSCREEN),
                      ::GetSystemMetrics(SM_XVIRTUALSCREEN) + ::GetSystemMetrics(SM_CXVIRTUALSCREEN),
                      ::GetSystemMetrics(SM_YVIRTUALSCREEN) + ::GetSystemMetrics(SM_CYVIRTUALSCREEN)};
    const struct {
        WPARAM x;
        LPARAM y;
    } points[] = {
        {static_cast<WPARAM>(INT_MIN), static_cast<LPARAM>(INT_MIN)},
        {static_cast<WPARAM>(INT_MAX), static_cast<LPARAM>(INT_MAX)},
        {static_cast<WPARAM>(-100000), 5000000},
        {static_cast<WPARAM>(0xFFFFFFFF00000064ull), static_cast<LPARAM>(0x7FFFFFFF000000C8ll)}, // high halves ignored
    };
    for (const auto& point : points) {
        SCOPED_TRACE(point.x);
        ASSERT_TRUE(::PostMessageW(tray, popup, point.x, point.y));
        HWND menu = nullptr;
        for (int i = 0; i < 250 && !(menu = VisibleMenuOf(thread)); ++i) ::Sleep(20);
        ASSERT_NE(nullptr, menu);
        RECT rect{};
        ::GetWindowRect(menu, &rect);
        RECT inside{};
        EXPECT_TRUE(::IntersectRect(&inside, &rect, &screen));
        ::PostMessageW(menu, WM_KEYDOWN, VK_ESCAPE, 0);
        for (int i = 0; i < 100 && VisibleMenuOf(thread); ++i) ::Sleep(20);
        EXPECT_FALSE(Ended(resident.Get(), 0));
    }

    // The uninstall mode's message to the start button, with codes of every kind, reaches the
    // tray window too when sent to every window: nothing opens and nothing ends.
    const UINT band = ::RegisterWindowMessageW(L"startdeskbandhmsg");
    for (WPARAM code : {WPARAM(0), WPARAM(1), WPARAM(7), WPARAM(0xFFFFFFFF), ~WPARAM(0)}) {
        DWORD_PTR result = 0;
        EXPECT_TRUE(::SendMessageTimeoutW(tray, band, code, static_cast<LPARAM>(code), SMTO_NORMAL, 5000, &result));
    }
    // The start button's toggle carries no parameters; wild ones change nothing about it.
    const UINT toggle = ::RegisterWindowMessageW(L"MSG_SHOWSTARTMENU");
    DWORD_PTR result = 0;
    ASSERT_TRUE(::SendMessageTimeoutW(tray, toggle, ~WPARAM(0), LPARAM(-1), SMTO_NORMAL, 10000, &result));
    for (int i = 0; i < 250 && !e2e::Menu(); ++i) ::Sleep(20);
    EXPECT_NE(nullptr, e2e::Menu());
    ASSERT_TRUE(::SendMessageTimeoutW(tray, toggle, WPARAM(12345), LPARAM(0x7FFFFFFF), SMTO_NORMAL, 10000, &result));
    EXPECT_EQ(nullptr, e2e::Menu());
    EXPECT_EQ(nullptr, VisibleMenuOf(thread));
    EXPECT_FALSE(Ended(resident.Get(), 0));
}

// Command lines the modes do not know: overlong, quoted, unterminated or non-ASCII arguments start
// the resident mode (one instance); a quoted switch is the switch.
TEST_F(FaultTest, OddCommandLinesStartTheResidentModeOrTheirSwitch) {
    const std::wstring overlong(30000, L'A');
    const struct {
        const char* name;
        std::wstring arguments;
        bool resident;
    } cases[] = {
        {"overlong", L"/" + overlong, true},
        {"overlong second argument", L"/RESIDENT " + overlong, true},
        {"quoted switch", L"\"/STOP\"", false},
        {"unterminated quote", L"\"/STOP", false},
        {"empty quoted", L"\"\" /STOP", true},
        {"fullwidth letters", L"/\xFF33\xFF34\xFF2F\xFF30", true},
        {"accented", L"/ST\x00D6P", true},
        {"emoji and a surrogate half", L"/\xD83D\xDE00 \xD800", true},
        {"switch with a zero-width space", L"/STOP\x200B", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const qmo::TKernelHandle process = testsupport::StartProgram(TrayExe(), c.arguments);
        ASSERT_TRUE(process);
        if (c.resident) {
            for (int i = 0; i < 750 && !e2e::Tray(); ++i) ::Sleep(20);
            EXPECT_NE(nullptr, e2e::Tray());
            EXPECT_FALSE(Ended(process.Get(), 300));
            StopAll();
            EXPECT_TRUE(Ended(process.Get(), 3000));
        } else {
            EXPECT_TRUE(Ended(process.Get(), 10000));
            EXPECT_EQ(nullptr, e2e::Tray());
        }
        DWORD code = 1;
        ::GetExitCodeProcess(process.Get(), &code);
        EXPECT_EQ(0u, code);
    }
}

} // namespace
