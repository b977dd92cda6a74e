// The setup package of this build installed, upgraded and uninstalled silently in the test prefix,
// as an administrator would run it: files, shortcut, Programs and Features entry, and what the
// program's own "/INSTALL" and "/UNINSTALL" add and take away.
#include "InstallTestSupport.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <string>

using namespace installtest;

namespace {

constexpr const wchar_t* kUninstallKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Quilmo";

std::wstring KnownFolder(int csidl) {
    wchar_t path[MAX_PATH] = {};
    ::SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path);
    return path;
}

std::wstring ShortcutTarget(const std::wstring& link) {
    std::wstring target;
    IShellLinkW* shellLink = nullptr;
    if (FAILED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&shellLink))))
        return target;
    IPersistFile* file = nullptr;
    if (SUCCEEDED(shellLink->QueryInterface(IID_PPV_ARGS(&file)))) {
        wchar_t path[MAX_PATH] = {};
        if (SUCCEEDED(file->Load(link.c_str(), STGM_READ)) && SUCCEEDED(shellLink->GetPath(path, MAX_PATH, nullptr, 0)))
            target = path;
        file->Release();
    }
    shellLink->Release();
    return target;
}

// The process behind the resident program's window, opened for waiting; null without one.
HANDLE ResidentProcess(DWORD& id) {
    id = 0;
    HWND wnd = ::FindWindowW(L"TTrayForm", L"StartMenuTrayForm");
    if (!wnd) return nullptr;
    ::GetWindowThreadProcessId(wnd, &id);
    return ::OpenProcess(SYNCHRONIZE, FALSE, id);
}

class SetupPackageTest : public ::testing::Test {
protected:
    const std::wstring Setup = BuildFolder() + L"\\installer\\QuilmoSetup.exe";
    const std::wstring Folder = KnownFolder(CSIDL_PROGRAM_FILES) + L"\\Corvelle";
    const std::wstring Shortcut = KnownFolder(CSIDL_COMMON_PROGRAMS) + L"\\Corvelle\\Corvelle.lnk";

    void SetUp() override {
        ASSERT_TRUE(Exists(Setup)) << "no setup package in this build";
        ::CoInitialize(nullptr);
        StopResidents();
        RemoveInstallTraces();
    }
    void TearDown() override {
        // Whatever a failed run left behind goes, so later tests find the prefix as it was.
        StopResidents();
        if (Exists(Folder + L"\\Uninstall.exe"))
            (void)RunAndWait(Folder + L"\\Uninstall.exe", L"/S _?=" + Folder, Folder);
        RemoveTree(Folder);
        RemoveTree(KnownFolder(CSIDL_COMMON_PROGRAMS) + L"\\Corvelle");
        ::RegDeleteKeyExW(HKEY_LOCAL_MACHINE, kUninstallKey, KEY_WOW64_64KEY, 0);
        RemoveInstallTraces();
        ::CoUninitialize();
    }
};

TEST_F(SetupPackageTest, SilentInstallUpgradeAndUninstall) {
    TReportServer reports;
    ASSERT_EQ(0, RunAndWait(Setup, L"/S", L""));
    EXPECT_EQ(1, reports.Count("INQMO"));

    const std::wstring exe = Folder + L"\\QuilmoTray64.exe";
    EXPECT_TRUE(Exists(exe));
    EXPECT_TRUE(Exists(Folder + L"\\QuilmoDesk64.dll"));
    EXPECT_TRUE(Exists(Folder + L"\\Uninstall.exe"));
    EXPECT_EQ(exe, ShortcutTarget(Shortcut));
    EXPECT_EQ(L"Corvelle", ReadString(HKEY_LOCAL_MACHINE, kUninstallKey, L"DisplayName", KEY_WOW64_64KEY));
    EXPECT_EQ(QMO_VERSION_TEXT_W, ReadString(HKEY_LOCAL_MACHINE, kUninstallKey, L"DisplayVersion", KEY_WOW64_64KEY));
    EXPECT_EQ(L"Quilmo", ReadString(HKEY_LOCAL_MACHINE, kUninstallKey, L"Publisher", KEY_WOW64_64KEY));
    EXPECT_EQ(L"\"" + Folder + L"\\Uninstall.exe\"",
              ReadString(HKEY_LOCAL_MACHINE, kUninstallKey, L"UninstallString", KEY_WOW64_64KEY));
    // The program's own preparation ran in the install folder.
    EXPECT_EQ(L"\"" + exe + L"\" /STARTUP", ReadString(HKEY_LOCAL_MACHINE, kRunKey, L"Quilmo", KEY_WOW64_32KEY));
    EXPECT_EQ(Folder + L"\\QuilmoDesk64.dll",
              ReadString(HKEY_CLASSES_ROOT, std::wstring(kClassKey) + L"\\InprocServer32", L"", KEY_WOW64_64KEY));
    const std::wstring installDate = ReadString(HKEY_LOCAL_MACHINE, kSettingsKey, L"INSTALL_DATE", KEY_WOW64_32KEY);
    EXPECT_NE(L"<none>", installDate);
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, kSettingsKey, KEY_WOW64_32KEY));

    // The program runs for the user at the end.
    ASSERT_NE(nullptr, WaitForWindow(L"TTrayForm", L"StartMenuTrayForm", 20000));
    DWORD firstId = 0;
    const qmo::TKernelHandle first(ResidentProcess(firstId));
    ASSERT_TRUE(first);

    // An upgrade stops the running program, replaces the files and starts it again.
    ASSERT_EQ(0, RunAndWait(Setup, L"/S", L""));
    EXPECT_TRUE(Ended(first.Get(), 0)) << "the upgrade left the old instance running";
    ASSERT_NE(nullptr, WaitForWindow(L"TTrayForm", L"StartMenuTrayForm", 20000));
    DWORD secondId = 0;
    const qmo::TKernelHandle second(ResidentProcess(secondId));
    ASSERT_TRUE(second);
    EXPECT_NE(firstId, secondId);
    EXPECT_EQ(1, reports.Count("INQMO"));
    EXPECT_EQ(installDate, ReadString(HKEY_LOCAL_MACHINE, kSettingsKey, L"INSTALL_DATE", KEY_WOW64_32KEY));

    // The uninstaller runs from a copy of itself in the temporary folder and returns at once.
    ASSERT_EQ(0, RunAndWait(Folder + L"\\Uninstall.exe", L"/S", L""));
    // Its copy goes on after the folder is gone (shortcuts, then registry): wait for its last steps
    // too, so a loaded machine does not see it half-way.
    auto uninstalled = [&] {
        return !Exists(Folder) && !Exists(Shortcut) && !KeyExists(HKEY_LOCAL_MACHINE, kUninstallKey, KEY_WOW64_64KEY) &&
            !KeyExists(HKEY_LOCAL_MACHINE, kSettingsKey, KEY_WOW64_32KEY) &&
            !KeyExists(HKEY_CURRENT_USER, kSettingsKey, KEY_WOW64_32KEY);
    };
    for (int i = 0; i < 600 && !uninstalled(); ++i) ::Sleep(100);
    EXPECT_FALSE(Exists(Folder));
    EXPECT_EQ(1, reports.Count("UNQMO"));
    EXPECT_TRUE(Ended(second.Get(), 0)) << "the uninstallation left the program running";
    EXPECT_FALSE(Exists(Shortcut));
    EXPECT_FALSE(Exists(KnownFolder(CSIDL_COMMON_PROGRAMS) + L"\\Corvelle"));
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kUninstallKey, KEY_WOW64_64KEY));
    EXPECT_EQ(L"<none>", ReadString(HKEY_LOCAL_MACHINE, kRunKey, L"Quilmo", KEY_WOW64_32KEY));
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, kClassKey, KEY_WOW64_64KEY));
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kSettingsKey, KEY_WOW64_32KEY));
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, kSettingsKey, KEY_WOW64_32KEY));
}

} // namespace
