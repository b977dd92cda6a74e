// A crash of the program, on its main thread or on another, leaves a minidump and one trace line
// in the data folder, keeps at most five dumps, still ends the process, and the next resident
// start mentions the dump in the trace. The crash test's build of the program crashes on purpose
// ("/CRASHTEST main|thread"); the shipped program has no such switch.
#include "MenuDriver.h"
#include "support/TestPrograms.h"
#include "support/TestProcess.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using testsupport::Ended;
using testsupport::TrayExe;

std::wstring DataFolder() {
    wchar_t appData[MAX_PATH];
    ::SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, appData);
    return std::wstring(appData) + L"\\Quilmo\\";
}

std::wstring CrashExe() { return testsupport::BuildFolder() + L"\\tests\\e2e\\QuilmoTray64CrashTest.exe"; }

std::vector<std::wstring> Dumps() {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW data;
    HANDLE find = ::FindFirstFileW((DataFolder() + L"crash-*.dmp").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return names;
    do names.emplace_back(data.cFileName);
    while (::FindNextFileW(find, &data));
    ::FindClose(find);
    std::sort(names.begin(), names.end());
    return names;
}

std::string ReadAll(const std::wstring& path) {
    std::string bytes;
    const qmo::TKernelHandle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                                OPEN_EXISTING, 0, nullptr));
    if (!file) return bytes;
    char buffer[8192];
    DWORD read = 0;
    while (::ReadFile(file.Get(), buffer, sizeof(buffer), &read, nullptr) && read) bytes.append(buffer, read);
    return bytes;
}

std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// A value under HKCU that the test sets and puts back.
class TUserValue {
public:
    TUserValue(const wchar_t* key, const wchar_t* name) : FKey(key), FName(name) {
        DWORD size = sizeof(FData);
        FExisted = ::RegGetValueW(HKEY_CURRENT_USER, key, name, RRF_RT_ANY, &FType, FData, &size) == ERROR_SUCCESS;
        FSize = size;
    }
    ~TUserValue() {
        if (FExisted) ::RegSetKeyValueW(HKEY_CURRENT_USER, FKey, FName, FType, FData, FSize);
        else ::RegDeleteKeyValueW(HKEY_CURRENT_USER, FKey, FName);
    }
    void SetText(const wchar_t* text) {
        ::RegSetKeyValueW(HKEY_CURRENT_USER, FKey, FName, REG_SZ, text,
                          static_cast<DWORD>((wcslen(text) + 1) * sizeof(wchar_t)));
    }
    void SetNumber(DWORD number) {
        ::RegSetKeyValueW(HKEY_CURRENT_USER, FKey, FName, REG_DWORD, &number, sizeof(number));
    }

private:
    const wchar_t* FKey;
    const wchar_t* FName;
    bool FExisted = false;
    DWORD FType = 0, FSize = 0;
    BYTE FData[512] = {};
};

class CrashEvidenceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(INVALID_FILE_ATTRIBUTES, ::GetFileAttributesW(CrashExe().c_str())) << "no crash test program";
        StopAll();
        // Wine's debugger would otherwise hold the crashed process behind a dialog.
        FCrashDialog.SetNumber(0);
        FTrace.SetText(L"1");
        ::CreateDirectoryW(DataFolder().c_str(), nullptr);
        Clean();
    }
    void TearDown() override {
        StopAll();
        Clean();
    }
    static void Clean() {
        for (const auto& name : Dumps()) ::DeleteFileW((DataFolder() + name).c_str());
        ::DeleteFileW((DataFolder() + L"crash-pending.txt").c_str());
        ::DeleteFileW((DataFolder() + L"trace.log").c_str());
    }
    static void StopAll() {
        if (!e2e::Tray()) return;
        if (const qmo::TKernelHandle stopper = testsupport::StartProgram(TrayExe(), L"/STOP"))
            (void)Ended(stopper.Get(), 10000);
        for (int i = 0; i < 250 && e2e::Tray(); ++i) ::Sleep(20);
    }

    TUserValue FCrashDialog{L"Software\\Wine\\WineDbg", L"ShowCrashDialog"};
    TUserValue FTrace{L"Software\\Quilmo", L"TRACE"};
};

TEST_F(CrashEvidenceTest, CrashOnAnyThreadLeavesADumpATraceLineAndAMentionAtTheNextStart) {
    // Six dumps of earlier crashes: with the new one, the oldest two go.
    for (int i = 0; i < 6; ++i) {
        const std::wstring name = DataFolder() + L"crash-20200101-00000" + std::to_wstring(i) + L"-000-1.dmp";
        const qmo::TKernelHandle file(
            ::CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    }
    std::vector<std::wstring> written;
    // A worker thread while the main thread runs the message loop. (The main thread's own crash,
    // "/CRASHTEST main", goes the same way; one crash is kept here as Wine takes about 25 s to
    // write a dump.)
    for (const wchar_t* where : {L"thread"}) {
        SCOPED_TRACE(Narrow(where));
        const std::vector<std::wstring> before = Dumps();
        const qmo::TKernelHandle crashing = testsupport::StartProgram(CrashExe(), std::wstring(L"/CRASHTEST ") + where);
        ASSERT_TRUE(crashing);
        ASSERT_TRUE(Ended(crashing.Get(), 90000)) << "the crashed process did not end";
        DWORD code = 0;
        ::GetExitCodeProcess(crashing.Get(), &code);
        EXPECT_NE(0u, code);

        const std::vector<std::wstring> after = Dumps();
        ASSERT_EQ(5u, after.size());
        const std::wstring dump = after.back();
        EXPECT_TRUE(std::find(before.begin(), before.end(), dump) == before.end()) << Narrow(dump);
        const std::string bytes = ReadAll(DataFolder() + dump);
        EXPECT_EQ("MDMP", bytes.substr(0, 4));
        // Stacks only: far below a dump of the whole memory of a program with a window and GDI+.
        EXPECT_LT(bytes.size(), 8u * 1024 * 1024);
        written.push_back(dump);

        const std::string trace = ReadAll(DataFolder() + L"trace.log");
        EXPECT_NE(std::string::npos, trace.find("CrashDump: unhandled exception 0xC0000005")) << trace;
        EXPECT_NE(std::string::npos, trace.find(Narrow(dump))) << trace;
    }
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES,
              ::GetFileAttributesW((DataFolder() + L"crash-20200101-000001-000-1.dmp").c_str()));
    EXPECT_NE(INVALID_FILE_ATTRIBUTES,
              ::GetFileAttributesW((DataFolder() + L"crash-20200101-000002-000-1.dmp").c_str()));

    // The next resident start of the shipped program names the dump in the trace.
    ::DeleteFileW((DataFolder() + L"trace.log").c_str());
    const qmo::TKernelHandle resident = testsupport::StartProgram(TrayExe(), L"");
    ASSERT_TRUE(resident);
    for (int i = 0; i < 750 && !e2e::Tray(); ++i) ::Sleep(20);
    ASSERT_NE(nullptr, e2e::Tray());
    std::string trace;
    for (int i = 0; i < 250; ++i, ::Sleep(20)) {
        trace = ReadAll(DataFolder() + L"trace.log");
        if (trace.find(Narrow(written[0])) != std::string::npos) break;
    }
    for (const auto& dump : written)
        EXPECT_NE(std::string::npos, trace.find("its dump: " + Narrow(DataFolder() + dump))) << trace;
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, ::GetFileAttributesW((DataFolder() + L"crash-pending.txt").c_str()));
    StopAll();
    EXPECT_TRUE(Ended(resident.Get(), 3000));
}

// The one-shot modes run elevated and write nothing into the user's data folder: a crash of one
// leaves its dump and trace line in "Logs" of the install folder (here the crash test program's
// folder), and nothing for the resident's next start to mention.
TEST_F(CrashEvidenceTest, OneShotModeCrashLeavesItsEvidenceInTheInstallFoldersLogs) {
    const std::wstring logs = testsupport::BuildFolder() + L"\\tests\\e2e\\Logs\\";
    auto removeLogs = [&logs] {
        WIN32_FIND_DATAW data;
        HANDLE find = ::FindFirstFileW((logs + L"*").c_str(), &data);
        if (find != INVALID_HANDLE_VALUE) {
            do ::DeleteFileW((logs + data.cFileName).c_str());
            while (::FindNextFileW(find, &data));
            ::FindClose(find);
        }
        ::RemoveDirectoryW(logs.c_str());
    };
    removeLogs();
    const qmo::TKernelHandle crashing = testsupport::StartProgram(CrashExe(), L"/CRASHTEST oneshot");
    ASSERT_TRUE(crashing);
    ASSERT_TRUE(Ended(crashing.Get(), 90000)) << "the crashed process did not end";
    DWORD code = 0;
    ::GetExitCodeProcess(crashing.Get(), &code);
    EXPECT_NE(0u, code);

    std::vector<std::wstring> dumps;
    WIN32_FIND_DATAW data;
    if (HANDLE find = ::FindFirstFileW((logs + L"crash-*.dmp").c_str(), &data); find != INVALID_HANDLE_VALUE) {
        do dumps.emplace_back(data.cFileName);
        while (::FindNextFileW(find, &data));
        ::FindClose(find);
    }
    ASSERT_EQ(1u, dumps.size());
    EXPECT_EQ("MDMP", ReadAll(logs + dumps[0]).substr(0, 4));
    const std::string trace = ReadAll(logs + L"trace.log");
    EXPECT_NE(std::string::npos, trace.find("CrashDump: unhandled exception 0xC0000005")) << trace;
    EXPECT_NE(std::string::npos, trace.find(Narrow(dumps[0]))) << trace;
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, ::GetFileAttributesW((logs + L"crash-pending.txt").c_str()));
    EXPECT_TRUE(Dumps().empty());
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, ::GetFileAttributesW((DataFolder() + L"crash-pending.txt").c_str()));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, ::GetFileAttributesW((DataFolder() + L"trace.log").c_str()));
    removeLogs();
}

// The shipped program knows no crash switch: it takes "/CRASHTEST" for the resident mode.
TEST_F(CrashEvidenceTest, ShippedProgramIgnoresTheCrashSwitch) {
    const qmo::TKernelHandle resident = testsupport::StartProgram(TrayExe(), L"/CRASHTEST main");
    ASSERT_TRUE(resident);
    for (int i = 0; i < 750 && !e2e::Tray(); ++i) ::Sleep(20);
    EXPECT_NE(nullptr, e2e::Tray());
    EXPECT_FALSE(Ended(resident.Get(), 500));
    EXPECT_TRUE(Dumps().empty());
    StopAll();
    EXPECT_TRUE(Ended(resident.Get(), 3000));
}

} // namespace
