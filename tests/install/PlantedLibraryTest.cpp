// Libraries planted beside the programs under the names of system libraries never run: not when
// the tray program starts and opens the menu from a folder that holds them, not when Explorer's
// way of loading the band finds them beside it, not in the elevated install and uninstall modes,
// and not when the setup package is pointed at a folder that a standard user made and filled.
//
// Wine prefers its own libraries to any found beside a program; the tests tell it to prefer the
// planted ones (as Windows does for libraries that are not known DLLs), see TPlantedLibraries.
#include "InstallTestSupport.h"

#include "SharedNames.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

#include <string>
#include <vector>

using namespace installtest;

namespace {

using TNames = std::vector<std::wstring>;

bool WaitFor(bool (*done)(), DWORD timeoutMs) {
    const ULONGLONG end = ::GetTickCount64() + timeoutMs;
    while (!done()) {
        if (::GetTickCount64() > end) return false;
        ::Sleep(20);
    }
    return true;
}

HWND Menu() { return ::FindWindowW(kStartMenuFormClassName, kStartMenuFormCaption); }

// Opens the start menu of the running tray program and closes it again: the menu is where the
// program calls into most of the libraries it binds at their first call.
void OpenAndCloseTheMenu() {
    const HWND tray = WaitForWindow(kTrayFormClassName, kTrayFormCaption, 20000);
    ASSERT_NE(nullptr, tray);
    const UINT toggle = ::RegisterWindowMessageW(kShowStartMenuMessage);
    ::PostMessageW(tray, toggle, 0, 0);
    ASSERT_TRUE(
        WaitFor([] { return Menu() && ::IsWindowVisible(Menu()) && !::GetUpdateRect(Menu(), nullptr, FALSE); }, 20000));
    ::PostMessageW(tray, toggle, 0, 0);
    EXPECT_TRUE(WaitFor([] { return Menu() == nullptr; }, 20000));
}

class PlantedLibraryTest : public ::testing::Test {
protected:
    const std::wstring Folder = L"C:\\QuilmoPlanted";

    void SetUp() override {
        ASSERT_TRUE(Exists(TrayExe()) && Exists(DeskDll()) && Exists(PlantedLibrary()));
        StopResidents();
        RemoveInstallTraces();
        RemoveTree(Folder);
        ASSERT_TRUE(::CreateDirectoryW(Folder.c_str(), nullptr));
    }
    void TearDown() override {
        StopResidents();
        if (KeyExists(HKEY_CLASSES_ROOT, kClassKey, KEY_WOW64_64KEY))
            (void)RunAndWait(L"C:\\windows\\system32\\regsvr32.exe", L"/s /u \"" + Folder + L"\\QuilmoDesk64.dll\"",
                             L"");
        RemoveInstallTraces();
        RemoveTree(Folder);
    }
};

// Any folder will do: the program itself takes its libraries from the system folder only.
TEST_F(PlantedLibraryTest, TheTrayProgramTakesNoLibraryFromItsFolder) {
    TPlantedLibraries planted(kPlantableLibraries);
    ASSERT_TRUE(planted.PlantIn(Folder));
    const std::wstring exe = Folder + L"\\QuilmoTray64.exe";
    ASSERT_TRUE(::CopyFileW(TrayExe().c_str(), exe.c_str(), FALSE));

    const qmo::TKernelHandle resident = Start(exe, L"", Folder);
    ASSERT_TRUE(resident);
    OpenAndCloseTheMenu();
    EXPECT_EQ(0, RunAndWait(exe, L"/STOP", Folder));
    EXPECT_TRUE(Ended(resident.Get(), 10000));
    EXPECT_EQ(TNames{}, planted.Loaded());
}

TEST_F(PlantedLibraryTest, TheBandTakesNoLibraryFromItsFolder) {
    TPlantedLibraries planted({L"uxtheme", L"msimg32"});
    ASSERT_TRUE(planted.PlantIn(Folder));
    const std::wstring dll = Folder + L"\\QuilmoDesk64.dll";
    ASSERT_TRUE(::CopyFileW(DeskDll().c_str(), dll.c_str(), FALSE));
    ASSERT_EQ(0, RunAndWait(AlteredPathHostExe(), L"\"" + dll + L"\"", L""));
    EXPECT_EQ(TNames{}, planted.Loaded());
}

// The elevated modes, started the way the setup package starts them, with the program folder as
// working folder; install loads the band to show it, and has regsvr32 load it.
TEST_F(PlantedLibraryTest, TheInstallModesTakeNoLibraryFromTheProgramFolder) {
    TPlantedLibraries planted(kPlantableLibraries);
    ASSERT_TRUE(planted.PlantIn(Folder));
    const std::wstring exe = Folder + L"\\QuilmoTray64.exe";
    ASSERT_TRUE(::CopyFileW(TrayExe().c_str(), exe.c_str(), FALSE));
    ASSERT_TRUE(::CopyFileW(DeskDll().c_str(), (Folder + L"\\QuilmoDesk64.dll").c_str(), FALSE));
    TReportServer reports;

    ASSERT_EQ(0, RunAndWait(exe, L"/INSTALL", Folder));
    EXPECT_EQ(L"\"" + exe + L"\" /STARTUP", ReadString(HKEY_LOCAL_MACHINE, kRunKey, L"Quilmo", KEY_WOW64_32KEY));
    ASSERT_EQ(0, RunAndWait(exe, L"/UNINSTALL", Folder));
    EXPECT_EQ(TNames{}, planted.Loaded());
}

std::wstring KnownFolder(int csidl) {
    wchar_t path[MAX_PATH] = {};
    ::SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path);
    return path;
}

constexpr const wchar_t* kUninstallKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Quilmo";

// The setup package pointed at a folder of an administrator's choosing outside Program Files.
class SetupFolderTest : public ::testing::Test {
protected:
    const std::wstring Setup = BuildFolder() + L"\\installer\\QuilmoSetup.exe";
    const std::wstring Folder = L"C:\\Corvelle";
    const std::wstring Open = L"C:\\QuilmoOpen";

    void SetUp() override {
        ASSERT_TRUE(Exists(Setup)) << "no setup package in this build";
        StopResidents();
        RemoveInstallTraces();
        RemoveTree(Folder);
        RemoveTree(Open);
    }
    void TearDown() override {
        StopResidents();
        for (const std::wstring& folder : {Folder, Open + L"\\Corvelle"})
            if (Exists(folder + L"\\Uninstall.exe"))
                (void)RunAndWait(folder + L"\\Uninstall.exe", L"/S _?=" + folder, folder);
        RemoveTree(Folder);
        RemoveTree(Open);
        RemoveTree(KnownFolder(CSIDL_COMMON_PROGRAMS) + L"\\Corvelle");
        ::RegDeleteKeyExW(HKEY_LOCAL_MACHINE, kUninstallKey, KEY_WOW64_64KEY, 0);
        RemoveInstallTraces();
    }
};

// A standard user made the folder (below a drive root it is open to every signed-in user) and put
// libraries into it under the names of system libraries the programs use, version.dll among them,
// and more below. None of it survives the setup; nothing planted runs, not in the setup's elevated
// "/INSTALL" and not in the program the setup starts for the user.
TEST_F(SetupFolderTest, APlantedLibraryInAFolderMadeBeforehandNeverRuns) {
    TNames names = kPlantableLibraries;
    names.push_back(L"version");
    TPlantedLibraries planted(names);
    ASSERT_TRUE(::CreateDirectoryW(Folder.c_str(), nullptr));
    ASSERT_TRUE(::CreateDirectoryW((Folder + L"\\sub").c_str(), nullptr));
    ASSERT_TRUE(planted.PlantIn(Folder));
    ASSERT_TRUE(planted.PlantIn(Folder + L"\\sub"));
    ASSERT_TRUE(OpenToEverybody(Folder));
    TReportServer reports;

    ASSERT_EQ(0, RunAndWait(Setup, L"/S /D=" + Folder, L""));
    EXPECT_EQ((TNames{L"QuilmoDesk64.dll", L"QuilmoTray64.exe", L"Uninstall.exe"}), FolderNames(Folder));
    EXPECT_TRUE(OnlyAdministratorsCanChange(Folder));
    EXPECT_EQ(L"\"" + Folder + L"\\QuilmoTray64.exe\" /STARTUP",
              ReadString(HKEY_LOCAL_MACHINE, kRunKey, L"Quilmo", KEY_WOW64_32KEY));
    EXPECT_EQ(1, reports.Count("INQMO"));
    OpenAndCloseTheMenu();
    StopResidents();
    EXPECT_EQ(TNames{}, planted.Loaded());
}

// Below a folder that everybody may change, the program folder could be swapped at any time:
// nothing is installed, and a silent setup says so through its exit code.
TEST_F(SetupFolderTest, AFolderBelowOneEverybodyMayChangeIsRefused) {
    ASSERT_TRUE(::CreateDirectoryW(Open.c_str(), nullptr));
    ASSERT_TRUE(OpenToEverybody(Open));

    EXPECT_EQ(12, RunAndWait(Setup, L"/S /D=" + Open + L"\\Corvelle", L""));
    EXPECT_EQ(TNames{}, FolderNames(Open));
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kUninstallKey, KEY_WOW64_64KEY));
    EXPECT_EQ(L"<none>", ReadString(HKEY_LOCAL_MACHINE, kRunKey, L"Quilmo", KEY_WOW64_32KEY));
    EXPECT_FALSE(Exists(KnownFolder(CSIDL_COMMON_PROGRAMS) + L"\\Corvelle"));
    EXPECT_EQ(nullptr, ::FindWindowW(kTrayFormClassName, kTrayFormCaption));
}

} // namespace
