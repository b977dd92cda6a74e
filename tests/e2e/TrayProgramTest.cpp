// Starts the real QuilmoTray64.exe in its modes, as a user and the setup package would.
#include "support/TestPrograms.h"
#include "support/TestProcess.h"

#include "UniqueHandle.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

#include <string>
#include <vector>

namespace {

using testsupport::Ended;
using testsupport::TrayExe;

std::wstring DataFolder() {
    wchar_t appData[MAX_PATH];
    ::SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, appData);
    return std::wstring(appData) + L"\\Quilmo";
}

constexpr wchar_t kSettingsKey[] = L"Software\\Quilmo";
constexpr wchar_t kRunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// The program reads and writes the registry through its 32-bit view.
std::wstring ReadValue(HKEY root, const wchar_t* path, const wchar_t* name) {
    qmo::TRegKey key;
    if (::RegOpenKeyExW(root, path, 0, KEY_QUERY_VALUE | KEY_WOW64_32KEY, key.Put()) != ERROR_SUCCESS) return L"<none>";
    wchar_t text[1024] = {};
    DWORD size = sizeof(text) - sizeof(wchar_t);
    DWORD type = 0;
    const LONG rc = ::RegQueryValueExW(key.Get(), name, nullptr, &type, reinterpret_cast<BYTE*>(text), &size);
    return rc == ERROR_SUCCESS && type == REG_SZ ? std::wstring(text) : std::wstring(L"<none>");
}

// Writes a REG_SZ value, or deletes it when `value` is "<none>".
void WriteValue(HKEY root, const wchar_t* path, const wchar_t* name, const std::wstring& value) {
    qmo::TRegKey key;
    ASSERT_EQ(
        ERROR_SUCCESS,
        ::RegCreateKeyExW(root, path, 0, nullptr, 0, KEY_SET_VALUE | KEY_WOW64_32KEY, nullptr, key.Put(), nullptr));
    if (value == L"<none>") ::RegDeleteValueW(key.Get(), name);
    else
        ::RegSetValueExW(key.Get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                         static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

DWORD ExitCode(HANDLE process) {
    DWORD code = 0;
    ::GetExitCodeProcess(process, &code);
    return code;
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
    // This user's log-on start has made its one 32-to-64-bit check already; otherwise "/STARTUP"
    // would hand off to yet another resident start.
    WriteValue(HKEY_CURRENT_USER, kSettingsKey, L"UPDATED32TO64", L"1");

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
    EXPECT_FALSE(Ended(resident.Get(), 700)) << "ended with exit code " << ExitCode(resident.Get());
    StopAll();
    EXPECT_TRUE(Ended(resident.Get(), 3000));
}

TEST_F(TrayProgramTest, FirstLogOnStartHandsOffToThe64BitProgram) {
    // An installation whose Run value still names the 32-bit program, and a user whose log-on
    // start has never made the check.
    const std::wstring runValue = ReadValue(HKEY_LOCAL_MACHINE, kRunKey, L"Quilmo");
    WriteValue(HKEY_LOCAL_MACHINE, kRunKey, L"Quilmo", L"\"C:\\Program Files\\Quilmo\\QuilmoTray.exe\" /STARTUP");
    WriteValue(HKEY_CURRENT_USER, kSettingsKey, L"UPDATED32TO64", L"<none>");

    qmo::TKernelHandle startup = Start(L"/STARTUP");
    ASSERT_TRUE(startup);
    EXPECT_TRUE(Ended(startup.Get(), 10000));
    EXPECT_EQ(L"1", ReadValue(HKEY_CURRENT_USER, kSettingsKey, L"UPDATED32TO64"));

    // The elevated start points the Run value at the 64-bit program; the plain one runs resident.
    const std::wstring expected = L"\"" + TrayExe() + L"\" /STARTUP";
    std::wstring now;
    for (int i = 0; i < 500 &&
         ::lstrcmpiW((now = ReadValue(HKEY_LOCAL_MACHINE, kRunKey, L"Quilmo")).c_str(), expected.c_str()) != 0;
         ++i)
        ::Sleep(20);
    EXPECT_EQ(0, ::lstrcmpiW(expected.c_str(), now.c_str())) << now;
    EXPECT_NE(nullptr, WaitForTrayWindow(15000));

    StopAll();
    WriteValue(HKEY_LOCAL_MACHINE, kRunKey, L"Quilmo", runValue);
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

// A value of HKEY_CURRENT_USER that a test sets and puts back.
class TUserValue {
public:
    TUserValue(const wchar_t* key, const wchar_t* name, REGSAM view) : FKey(key), FName(name), FView(view) {
        qmo::TRegKey k;
        if (::RegOpenKeyExW(HKEY_CURRENT_USER, key, 0, KEY_QUERY_VALUE | view, k.Put()) != ERROR_SUCCESS) return;
        DWORD size = sizeof(FData);
        FExisted = ::RegQueryValueExW(k.Get(), name, nullptr, &FType, FData, &size) == ERROR_SUCCESS;
        FSize = size;
    }
    ~TUserValue() {
        qmo::TRegKey k;
        if (::RegCreateKeyExW(HKEY_CURRENT_USER, FKey, 0, nullptr, 0, KEY_SET_VALUE | FView, nullptr, k.Put(),
                              nullptr) != ERROR_SUCCESS)
            return;
        if (FExisted) ::RegSetValueExW(k.Get(), FName, 0, FType, FData, FSize);
        else ::RegDeleteValueW(k.Get(), FName);
    }
    void Set(DWORD type, const std::wstring& text) {
        qmo::TRegKey k;
        ASSERT_EQ(ERROR_SUCCESS,
                  ::RegCreateKeyExW(HKEY_CURRENT_USER, FKey, 0, nullptr, 0, KEY_SET_VALUE | FView, nullptr, k.Put(),
                                    nullptr));
        ::RegSetValueExW(k.Get(), FName, 0, type, reinterpret_cast<const BYTE*>(text.c_str()),
                         static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    }

private:
    const wchar_t* FKey;
    const wchar_t* FName;
    REGSAM FView;
    bool FExisted = false;
    DWORD FType = 0, FSize = 0;
    BYTE FData[1024] = {};
};

std::string ReadAll(const std::wstring& path) {
    std::string bytes;
    const qmo::TKernelHandle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                                OPEN_EXISTING, 0, nullptr));
    if (!file) return "<missing>";
    char buffer[65536];
    DWORD read = 0;
    while (::ReadFile(file.Get(), buffer, sizeof(buffer), &read, nullptr) && read) bytes.append(buffer, read);
    return bytes;
}

std::vector<std::wstring> Names(const std::wstring& folder) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW data;
    const qmo::TFindHandle find(::FindFirstFileW((folder + L"\\*").c_str(), &data));
    if (!find) return names;
    do
        if (data.cFileName[0] != L'.') names.emplace_back(data.cFileName);
    while (::FindNextFileW(find.Get(), &data));
    return names;
}

// An elevated one-shot mode with the trace turned on, for a user whose data folder is a link (made
// before the run, from the Linux side): the mode traces into "Logs" of the install folder and
// touches nothing behind the link, where a rotation would have moved a file of the user's choice.
// (Under Wine every process runs as an administrator, so that the folder is closed to standard
// users is not seen here.)
TEST(OneShotModeDiagnosticsTest, TraceGoesToTheInstallFolderNeverThroughTheDataFolder) {
    const std::wstring base = L"C:\\qmo-datalink\\";
    const std::string planted = ReadAll(base + L"target\\trace.log");
    ASSERT_EQ(1048570u, planted.size()) << "the data link fixture did not run";
    ASSERT_NE(0u, ::GetFileAttributesW((base + L"roaming\\Quilmo").c_str()) & FILE_ATTRIBUTE_REPARSE_POINT);

    const std::wstring install = base + L"install";
    ::CreateDirectoryW(install.c_str(), nullptr);
    const std::wstring program = install + L"\\QuilmoTray64.exe";
    ASSERT_TRUE(::CopyFileW(TrayExe().c_str(), program.c_str(), FALSE));
    {
        TUserValue appData(L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders", L"AppData",
                           0);
        appData.Set(REG_EXPAND_SZ, base + L"roaming");
        TUserValue trace(kSettingsKey, L"TRACE", KEY_WOW64_32KEY);
        trace.Set(REG_SZ, L"1");
        EXPECT_EQ(0u, testsupport::RunAndWait(L"\"" + program + L"\" /UPDATE \"C:\\qmo-victim\\keep.txt#\"", 60000));
    }

    EXPECT_EQ(std::vector<std::wstring>{L"trace.log"}, Names(base + L"target"));
    EXPECT_TRUE(planted == ReadAll(base + L"target\\trace.log")) << "the file behind the link changed";
    EXPECT_NE(std::string::npos, ReadAll(install + L"\\Logs\\trace.log").find(": update list refused"));
    for (const wchar_t* name : {L"Logs\\trace.log", L"QuilmoTray64.exe"})
        ::DeleteFileW((install + L"\\" + name).c_str());
    ::RemoveDirectoryW((install + L"\\Logs").c_str());
    ::RemoveDirectoryW(install.c_str());
}

} // namespace
