// "/INSTALL" and "/UNINSTALL" of the real program, run from a scratch install folder in the test
// prefix the way the setup package runs them, and the pieces of both modes on their own.
#include "InstallTestSupport.h"

#include "settings/Settings.h"
#include "sysutil/FileOperations.h"
#include "sysutil/Registry.h"
#include "sysutil/Trace.h"
#include "tray/InstallModes.h"
#include "tray/OneShotModes.h"
#include "ScopedOverride.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <sddl.h>

#include <string>
#include <vector>

using namespace qmo;

using namespace installtest;

namespace {

struct TShowBandCase {
    std::vector<HRESULT> Answers; // the last one repeats
    HRESULT Result;
    int Calls;
};

class ShowBandRetryTest : public ::testing::TestWithParam<TShowBandCase> {};

TEST_P(ShowBandRetryTest, RetriesOnlyWhileExplorerAnswersFail) {
    const TShowBandCase& c = GetParam();
    size_t next = 0;
    std::vector<DWORD> pauses;
    int calls = 0;
    const HRESULT hr = ShowBandWithRetries([&] { return c.Answers[next < c.Answers.size() - 1 ? next++ : next]; },
                                           [&](DWORD ms) { pauses.push_back(ms); }, calls);
    EXPECT_EQ(c.Result, hr);
    EXPECT_EQ(c.Calls, calls);
    EXPECT_EQ(std::vector<DWORD>(c.Calls - 1, 1000), pauses);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, ShowBandRetryTest,
    ::testing::Values(TShowBandCase{{S_OK}, S_OK, 1},
                      TShowBandCase{{E_FAIL, E_FAIL, E_FAIL, S_OK}, S_OK, 4}, // Explorer catches up
                      TShowBandCase{{E_FAIL}, E_FAIL, 11}, // 10 retries, then on
                      TShowBandCase{{E_FAIL, E_NOINTERFACE, S_OK}, E_NOINTERFACE, 2}, // other failures end it
                      TShowBandCase{{DISP_E_MEMBERNOTFOUND}, DISP_E_MEMBERNOTFOUND, 1}));

TEST(FindBandWindowTest, FindsTheButtonAtAnyDepthWhateverTheCase) {
    ASSERT_EQ(nullptr, FindBandWindow()) << "a start button is already on screen";
    WNDCLASSW wc{};
    wc.lpfnWndProc = ::DefWindowProcW;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.lpszClassName = L"startDESKbandCLASS";
    ASSERT_NE(0, ::RegisterClassW(&wc));
    HWND frame = ::CreateWindowExW(0, L"Static", L"frame", WS_POPUP, 0, 0, 60, 40, nullptr, nullptr, nullptr, nullptr);
    HWND container = ::CreateWindowExW(0, L"Static", L"", WS_CHILD, 0, 0, 60, 40, frame, nullptr, nullptr, nullptr);
    HWND button =
        ::CreateWindowExW(0, wc.lpszClassName, L"", WS_CHILD, 0, 0, 38, 38, container, nullptr, wc.hInstance, nullptr);
    ASSERT_NE(nullptr, button);
    EXPECT_EQ(button, FindBandWindow());
    ::DestroyWindow(frame);
    EXPECT_EQ(nullptr, FindBandWindow());
    ::UnregisterClassW(wc.lpszClassName, wc.hInstance);
}

// What the install mode writes on the program folder and its update folder, wherever they are (this
// test program's folder is outside Program Files). Wine keeps no file DACLs of its own (it answers
// with one made from the Unix mode bits), so what is written is read back from the hook.
struct TWrittenSecurity {
    std::wstring Path;
    std::wstring Sddl;
};
std::vector<TWrittenSecurity> gWritten;

DWORD WINAPI RecordSecurity(LPCWSTR path, SE_OBJECT_TYPE, SECURITY_INFORMATION info, PSID owner, PSID, PACL dacl,
                            PACL) {
    SECURITY_DESCRIPTOR descriptor;
    ::InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION);
    SECURITY_INFORMATION shown = 0;
    if (info & OWNER_SECURITY_INFORMATION) {
        ::SetSecurityDescriptorOwner(&descriptor, owner, FALSE);
        shown |= OWNER_SECURITY_INFORMATION;
    }
    if (info & DACL_SECURITY_INFORMATION) {
        ::SetSecurityDescriptorDacl(&descriptor, TRUE, dacl, FALSE);
        if (info & PROTECTED_DACL_SECURITY_INFORMATION)
            ::SetSecurityDescriptorControl(&descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED);
        shown |= DACL_SECURITY_INFORMATION;
    }
    LPWSTR sddl = nullptr;
    if (::ConvertSecurityDescriptorToStringSecurityDescriptorW(&descriptor, SDDL_REVISION_1, shown, &sddl, nullptr)) {
        gWritten.push_back({path, sddl});
        ::LocalFree(sddl);
    }
    return ERROR_SUCCESS;
}

TEST(ProgramFolderSecurityTest, InstallGivesTheProgramAndUpdateFoldersAProtectedDacl) {
    if (!Settings) InitializeProcessSettings();
    StopResidents();
    RemoveInstallTraces();
    TReportServer reports;
    const std::wstring update = Settings->UpdateFolder;
    const bool madeUpdate = ::CreateDirectoryW(update.c_str(), nullptr) != FALSE;
    gWritten.clear();
    {
        qmo::TScopedOverride securityHook(SetFileSecurityHook, &RecordSecurity);
        InstallMode();
    }
    RemoveInstallTraces();
    if (madeUpdate) ::RemoveDirectoryW(update.c_str());

    std::wstring program = BuildFolder() + L"\\tests\\install";
    std::wstring updateFolder = update;
    while (!updateFolder.empty() && updateFolder.back() == L'\\') updateFolder.pop_back();
    for (const std::wstring& folder : {program, updateFolder}) {
        std::vector<std::wstring> written;
        for (const auto& w : gWritten)
            if (::CompareStringOrdinal(w.Path.c_str(), -1, folder.c_str(), -1, TRUE) == CSTR_EQUAL)
                written.push_back(w.Sddl);
        EXPECT_EQ((std::vector<std::wstring>{L"O:BA", L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)"}),
                  written)
            << std::string(folder.begin(), folder.end());
    }
    // And the real call goes through.
    const std::wstring scratch = L"C:\\QuilmoProtectTest";
    ASSERT_TRUE(::CreateDirectoryW(scratch.c_str(), nullptr) || ::GetLastError() == ERROR_ALREADY_EXISTS);
    EXPECT_TRUE(ProtectProgramFolder(scratch));
    RemoveTree(scratch);
}

class InstallModesTest : public ::testing::Test {
protected:
    const std::wstring Folder = L"C:\\QuilmoModeTest";
    std::wstring Exe() const { return Folder + L"\\QuilmoTray64.exe"; }
    std::wstring Dll() const { return Folder + L"\\QuilmoDesk64.dll"; }

    void SetUp() override {
        ASSERT_TRUE(Exists(TrayExe()) && Exists(DeskDll())) << "no programs to install";
        StopResidents();
        RemoveInstallTraces();
        RemoveTree(Folder);
        ASSERT_TRUE(::CreateDirectoryW(Folder.c_str(), nullptr));
        ASSERT_TRUE(::CopyFileW(TrayExe().c_str(), Exe().c_str(), FALSE));
        ASSERT_TRUE(::CopyFileW(DeskDll().c_str(), Dll().c_str(), FALSE));
    }
    void TearDown() override {
        StopResidents();
        if (KeyExists(HKEY_CLASSES_ROOT, kClassKey, KEY_WOW64_64KEY))
            (void)RunAndWait(L"C:\\windows\\system32\\regsvr32.exe", L"/s /u \"" + Dll() + L"\"", L"");
        RemoveInstallTraces();
        RemoveTree(Folder);
    }

    void ExpectInstalled() {
        EXPECT_EQ(L"\"" + Exe() + L"\" /STARTUP", ReadString(HKEY_LOCAL_MACHINE, kRunKey, L"Quilmo", KEY_WOW64_32KEY));
        EXPECT_EQ(Dll(),
                  ReadString(HKEY_CLASSES_ROOT, std::wstring(kClassKey) + L"\\InprocServer32", L"", KEY_WOW64_64KEY));
        EXPECT_EQ(L"", ReadString(HKEY_LOCAL_MACHINE, kSettingsKey, L"", KEY_WOW64_32KEY));
        EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, kSettingsKey, KEY_WOW64_32KEY));
        // Neither key is opened to every user: another user could point the update service elsewhere.
        EXPECT_FALSE(KeyGrantsWorld(HKEY_CURRENT_USER, kSettingsKey, KEY_WOW64_32KEY));
        EXPECT_FALSE(KeyGrantsWorld(HKEY_LOCAL_MACHINE, kSettingsKey, KEY_WOW64_32KEY));
    }
};

TEST_F(InstallModesTest, InstallTwiceThenUninstallWhileTheProgramAndTheButtonRun) {
    TReportServer reports;
    ASSERT_EQ(0, RunAndWait(Exe(), L"/INSTALL", Folder));
    ExpectInstalled();
    EXPECT_EQ(1, reports.Count("INQMO"));
    const std::wstring installDate = ReadString(HKEY_LOCAL_MACHINE, kSettingsKey, L"INSTALL_DATE", KEY_WOW64_32KEY);
    EXPECT_NE(L"<none>", installDate);
    EXPECT_NE(L"<none>", ReadString(HKEY_CURRENT_USER, kSettingsKey, L"LAST_UPDATE", KEY_WOW64_32KEY));

    // A repeated installation sets everything again, reports nothing and keeps the first date.
    ::RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, L"Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Run",
                         L"Quilmo");
    ASSERT_EQ(0, RunAndWait(Exe(), L"/INSTALL", Folder));
    ExpectInstalled();
    EXPECT_EQ(1, reports.Count("INQMO"));
    EXPECT_EQ(installDate, ReadString(HKEY_LOCAL_MACHINE, kSettingsKey, L"INSTALL_DATE", KEY_WOW64_32KEY));

    // What a user's time with the program leaves behind.
    ::CreateDirectoryW(DataFolder().c_str(), nullptr);
    WriteFile(DataFolder() + L"\\mru.dat");
    ::CreateDirectoryW((Folder + L"\\Update").c_str(), nullptr);
    WriteFile(Folder + L"\\Update\\update.cab");
    const std::vector<std::wstring> leftovers = {L"QuilmoTray64.old.exe", L"QuilmoDesk64.new.dll",
                                                 L"QuilmoTray.old.exe", L"QuilmoDesk.new.dll"};
    for (const auto& name : leftovers) WriteFile(Folder + L"\\" + name);
    // What the one-shot modes traced, the uninstall's own lines among them.
    ::CreateDirectoryW((Folder + L"\\Logs").c_str(), nullptr);
    WriteFile(Folder + L"\\Logs\\trace.log");

    const qmo::TKernelHandle resident = Start(Exe(), L"", Folder);
    ASSERT_TRUE(resident);
    ASSERT_NE(nullptr, WaitForWindow(L"TTrayForm", L"StartMenuTrayForm", 20000));
    const qmo::TKernelHandle host = Start(BandHostExe(), L"--dll \"" + Dll() + L"\"", L"");
    ASSERT_TRUE(host);
    HWND button = nullptr;
    for (int i = 0; i < 400 && !button; ++i) {
        ::Sleep(50);
        button = FindBandWindow();
    }
    ASSERT_NE(nullptr, button);

    {
        qmo::TScopedOverride view(UseRegistry32View, true);
        ASSERT_TRUE(WriteRegString(HKEY_CURRENT_USER, kSettingsKey, L"TRACE", L"1"));
    }
    ASSERT_EQ(0, RunAndWait(Exe(), L"/UNINSTALL", Folder));

    EXPECT_EQ(1, reports.Count("UNQMO"));
    EXPECT_TRUE(Ended(resident.Get(), 0)) << "the resident instance did not quit";
    ASSERT_TRUE(Ended(host.Get(), 5000)) << "the start button did not leave the taskbar";
    DWORD hostCode = 99;
    ::GetExitCodeProcess(host.Get(), &hostCode);
    EXPECT_EQ(0u, hostCode) << "the band host ended for another reason than the band's removal";

    EXPECT_EQ(L"<none>", ReadString(HKEY_LOCAL_MACHINE, kRunKey, L"Quilmo", KEY_WOW64_32KEY));
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, kClassKey, KEY_WOW64_64KEY));
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, kSettingsKey, KEY_WOW64_32KEY));
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kSettingsKey, KEY_WOW64_32KEY));
    EXPECT_FALSE(Exists(DataFolder()));
    EXPECT_FALSE(Exists(Folder + L"\\Update"));
    EXPECT_FALSE(Exists(Folder + L"\\Logs"));
    for (const auto& name : leftovers) EXPECT_FALSE(Exists(Folder + L"\\" + name)) << name.c_str();
    // The program files are the setup package's to remove.
    EXPECT_TRUE(Exists(Exe()));
    EXPECT_TRUE(Exists(Dll()));
}

// Switched off, the modes send neither report: by the user who runs the setup, or by the
// administrator's machine-wide value whatever that user chose. (Switched on, the test above counts
// them.) The installation itself is done all the same.
TEST_F(InstallModesTest, NoInstallOrUninstallReportWhileTheReportsAreSwitchedOff) {
    struct TCase {
        const char* Name;
        const wchar_t* User; // nullptr: no value
        const wchar_t* Machine;
    };
    const TCase cases[] = {
        {"the user said no", L"0", nullptr},
        {"the machine says no, the user yes", L"1", L"0"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        RemoveInstallTraces();
        TReportServer reports;
        if (c.User) {
            qmo::TScopedOverride view(UseRegistry32View, true);
            ASSERT_TRUE(WriteRegString(HKEY_CURRENT_USER, kSettingsKey, L"USAGEREPORTS", c.User));
        }
        if (c.Machine) WriteMachineSetting(L"USAGEREPORTS", c.Machine);
        ASSERT_EQ(0, RunAndWait(Exe(), L"/INSTALL", Folder));
        ExpectInstalled();
        EXPECT_NE(L"<none>", ReadString(HKEY_LOCAL_MACHINE, kSettingsKey, L"INSTALL_DATE", KEY_WOW64_32KEY));
        ASSERT_EQ(0, RunAndWait(Exe(), L"/UNINSTALL", Folder));
        EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kSettingsKey, KEY_WOW64_32KEY));
        EXPECT_EQ(0, reports.Count("INQMO"));
        EXPECT_EQ(0, reports.Count("UNQMO"));
    }
}

// Earlier installations gave both settings keys a world entry; installing this version over one
// takes it out of both.
TEST_F(InstallModesTest, InstallTakesTheWorldEntryOfAnEarlierInstallationOut) {
    TReportServer reports;
    {
        qmo::TScopedOverride view(UseRegistry32View, true);
        for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
            ASSERT_TRUE(WriteRegString(root, kSettingsKey, L"", L""));
            ASSERT_TRUE(SetRegKeyEveryoneAccess(root, kSettingsKey));
            ASSERT_TRUE(KeyGrantsWorld(root, kSettingsKey, KEY_WOW64_32KEY));
        }
    }
    ASSERT_EQ(0, RunAndWait(Exe(), L"/INSTALL", Folder));
    ExpectInstalled();
}

// The uninstall removes the user's data folder without scheduling anything there for the next
// restart: a file the user holds open stays, with a trace line, and nothing under the folder is
// in the restart-time list, where a link swapped in later would pick what SYSTEM deletes.
TEST(UninstallDataFolderTest, WhatCannotGoNowStaysAndNothingIsScheduled) {
    if (!Settings) InitializeProcessSettings();
    StopResidents();
    TReportServer reports;
    const std::wstring data = Settings->DataFolder;
    ASSERT_TRUE(CreateFolderPath(data + L"\\sub"));
    const std::wstring held = data + L"\\sub\\held.dat";
    WriteFile(held);
    WriteFile(data + L"\\mru.dat");
    wchar_t temp[MAX_PATH];
    const std::wstring trace = std::wstring(temp, ::GetTempPathW(MAX_PATH, temp)) + L"qmo-uninstall-trace.log";
    ::DeleteFileW(trace.c_str());
    SetTraceFile(trace);
    {
        const qmo::TKernelHandle holder(
            ::CreateFileW(held.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(holder);
        UninstallMode();
    }
    StopTraceFile();

    EXPECT_TRUE(Exists(held));
    EXPECT_FALSE(Exists(data + L"\\mru.dat"));
    std::wstring pending;
    {
        qmo::TScopedOverride view(UseRegistry32View, false);
        std::vector<BYTE> bytes;
        if (ReadRegData(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Control\\Session Manager",
                        L"PendingFileRenameOperations", REG_MULTI_SZ, bytes))
            pending.assign(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / sizeof(wchar_t));
    }
    for (wchar_t& c : pending) c = static_cast<wchar_t>(::towlower(c));
    std::wstring lowerData = data;
    for (wchar_t& c : lowerData) c = static_cast<wchar_t>(::towlower(c));
    EXPECT_EQ(std::wstring::npos, pending.find(lowerData)) << "a restart-time operation in the data folder";

    std::string text;
    {
        const qmo::TKernelHandle file(
            ::CreateFileW(trace.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
        char buffer[8192];
        DWORD read = 0;
        while (file && ::ReadFile(file.Get(), buffer, sizeof(buffer), &read, nullptr) && read)
            text.append(buffer, read);
    }
    EXPECT_NE(std::string::npos, text.find(": left " + std::string(held.begin(), held.end()))) << text;
    ::DeleteFileW(trace.c_str());
    RemoveTree(data);
    RemoveInstallTraces();
}

// Started from another working folder that holds a planted regsvr32.exe and QuilmoDesk64.dll, both
// modes still register and unregister the install folder's band with the system's regsvr32, and
// the planted files never run.
TEST_F(InstallModesTest, PlantedFilesInTheWorkingFolderNeverRun) {
    const std::wstring planted = L"C:\\QuilmoPlanted";
    RemoveTree(planted);
    ASSERT_TRUE(::CreateDirectoryW(planted.c_str(), nullptr));
    ASSERT_TRUE(::CopyFileW(PlantedExe().c_str(), (planted + L"\\regsvr32.exe").c_str(), FALSE));
    ASSERT_TRUE(::CopyFileW(DeskDll().c_str(), (planted + L"\\QuilmoDesk64.dll").c_str(), FALSE));
    TReportServer reports;

    ASSERT_EQ(0, RunAndWait(Exe(), L"/INSTALL", planted));
    EXPECT_EQ(Dll(),
              ReadString(HKEY_CLASSES_ROOT, std::wstring(kClassKey) + L"\\InprocServer32", L"", KEY_WOW64_64KEY));
    ASSERT_EQ(0, RunAndWait(Exe(), L"/UNINSTALL", planted));
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, kClassKey, KEY_WOW64_64KEY));
    EXPECT_FALSE(Exists(planted + L"\\planted-ran.txt"));
    RemoveTree(planted);
}

} // namespace
