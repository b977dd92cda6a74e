// The program folder: the check of who controls a folder, the install mode's own protection of the
// folder it runs from, and the setup package's folder step on real folders of the test prefix.
//
// Wine keeps no file DACLs of its own. It reports owner and DACL from the Unix mode bits (the owner
// is always the user that runs Wine, here an administrator), turns a DACL that is written into mode
// bits (writable by everybody or not) and ignores a new owner. On real folders these tests can
// therefore see "writable by everybody or not", and ownership only through the check's table.
#include "InstallTestSupport.h"

#include "settings/Settings.h"
#include "sysutil/FileOperations.h"
#include "sysutil/ProgramFolder.h"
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

constexpr const wchar_t* kInstaller = L"S-1-5-21-1-2-3-1001";
constexpr const wchar_t* kTrustedInstaller = L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464";

std::wstring With(std::wstring sddl) {
    for (auto [name, sid] : {std::pair{L"<IN>", kInstaller}, std::pair{L"<TI>", kTrustedInstaller}})
        for (size_t at = sddl.find(name); at != std::wstring::npos; at = sddl.find(name)) sddl.replace(at, 4, sid);
    return sddl;
}

struct TRightsCase {
    const wchar_t* What;
    const wchar_t* Sddl; // <IN>: the installing administrator, <TI>: TrustedInstaller
    bool AboveIsSafe; // frReplace
    bool FolderIsSafe; // frChange
};

class FolderRightsTest : public ::testing::TestWithParam<TRightsCase> {};

TEST_P(FolderRightsTest, OnlyTheAdministeringAccountsMayChangeWhatMatters) {
    const TRightsCase& c = GetParam();
    qmo::TLocalSecurityDescriptor descriptor;
    ASSERT_TRUE(::ConvertStringSecurityDescriptorToSecurityDescriptorW(With(c.Sddl).c_str(), SDDL_REVISION_1,
                                                                       descriptor.Put(), nullptr))
        << c.What;
    qmo::TLocalMem installer;
    ASSERT_TRUE(::ConvertStringSidToSidW(kInstaller, installer.Put()));
    EXPECT_EQ(c.AboveIsSafe, OnlyAdministratorsControl(descriptor.Get(), installer.Get(), TFolderRights::frReplace))
        << c.What;
    EXPECT_EQ(c.FolderIsSafe, OnlyAdministratorsControl(descriptor.Get(), installer.Get(), TFolderRights::frChange))
        << c.What;
}

INSTANTIATE_TEST_SUITE_P(
    Descriptors, FolderRightsTest,
    ::testing::Values(
        // Every signed-in user may add folders to a drive root and gets "modify" on what is made below it.
        TRightsCase{L"drive root",
                    L"O:<TI>D:(A;OICIIO;SDGXGWGR;;;AU)(A;;LC;;;AU)(A;OICIIO;GA;;;CO)(A;OICI;FA;;;SY)"
                    L"(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)",
                    true, false},
        TRightsCase{L"Program Files",
                    L"O:<TI>D:PAI(A;;FA;;;<TI>)(A;CIIO;GA;;;<TI>)(A;;0x1301bf;;;SY)(A;OICIIO;GA;;;SY)"
                    L"(A;;0x1301bf;;;BA)(A;OICIIO;GA;;;BA)(A;;0x1200a9;;;BU)(A;OICIIO;GXGR;;;BU)"
                    L"(A;OICIIO;GA;;;CO)(A;;0x1200a9;;;AC)(A;OICIIO;GXGR;;;AC)",
                    true, true},
        TRightsCase{L"program folder", kProgramFolderSddl, true, true},
        TRightsCase{L"Wine, not writable by others",
                    L"O:<IN>D:(A;OICI;FA;;;SY)(A;OICI;FA;;;<IN>)(A;OICI;0x1200a9;;;WD)", true, true},
        TRightsCase{L"Wine, writable by everybody", L"O:<IN>D:(A;OICI;FA;;;SY)(A;OICI;FA;;;<IN>)(A;OICI;0x1301ff;;;WD)",
                    false, false},
        // A folder a standard user made stays theirs: the owner may rewrite the DACL at any time.
        TRightsCase{L"owned by a user", L"O:S-1-5-21-1-2-3-1002D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)", false, false},
        TRightsCase{L"no owner", L"D:P(A;OICI;FA;;;SY)", false, false},
        TRightsCase{L"delete for users", L"O:BAD:(A;;SD;;;BU)", false, false},
        TRightsCase{L"delete child for users", L"O:BAD:(A;;0x40;;;AU)", false, false},
        TRightsCase{L"write DACL for users", L"O:BAD:(A;;WD;;;BU)", false, false},
        TRightsCase{L"take ownership for users", L"O:BAD:(A;;WO;;;BU)", false, false},
        TRightsCase{L"everything for everybody", L"O:BAD:(A;;GA;;;WD)", false, false},
        TRightsCase{L"write for users", L"O:BAD:(A;;GW;;;BU)", true, false},
        TRightsCase{L"add files for users", L"O:BAD:(A;;0x2;;;BU)", true, false},
        TRightsCase{L"modify passed on to new children", L"O:BAD:(A;OICIIO;0x1301bf;;;BU)", true, false},
        TRightsCase{L"users denied, system allowed", L"O:BAD:(D;;FA;;;BU)(A;;FA;;;SY)", true, true},
        TRightsCase{L"creator owner", L"O:BAD:(A;;FA;;;CO)", true, true}));

// What Wine's SDDL reader cannot make: no DACL at all, which lets everybody do everything, and an
// object entry, whose rights the check does not read and so takes for everything. The same
// descriptor with a plain read entry instead passes.
TEST(UnreadableRightsTest, NoDaclOrAnObjectEntryCountsAsEverybodyMayDoEverything) {
    BYTE administrators[SECURITY_MAX_SID_SIZE];
    BYTE users[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof(administrators);
    ASSERT_TRUE(::CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, administrators, &size));
    size = sizeof(users);
    ASSERT_TRUE(::CreateWellKnownSid(WinBuiltinUsersSid, nullptr, users, &size));
    SECURITY_DESCRIPTOR descriptor;
    ASSERT_TRUE(::InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION));
    ASSERT_TRUE(::SetSecurityDescriptorOwner(&descriptor, administrators, FALSE));
    ASSERT_TRUE(::SetSecurityDescriptorDacl(&descriptor, TRUE, nullptr, FALSE));
    for (TFolderRights rights : {TFolderRights::frReplace, TFolderRights::frChange})
        EXPECT_FALSE(OnlyAdministratorsControl(&descriptor, nullptr, rights)) << "no DACL";

    alignas(DWORD) BYTE objectAcl[256];
    alignas(DWORD) BYTE plainAcl[256];
    ASSERT_TRUE(::InitializeAcl(reinterpret_cast<PACL>(objectAcl), sizeof(objectAcl), ACL_REVISION_DS));
    ASSERT_TRUE(::InitializeAcl(reinterpret_cast<PACL>(plainAcl), sizeof(plainAcl), ACL_REVISION));
    // Put together by hand: Wine has no AddAccessAllowedObjectAce.
    alignas(DWORD) BYTE objectAce[sizeof(ACCESS_ALLOWED_OBJECT_ACE) + SECURITY_MAX_SID_SIZE] = {};
    auto* ace = reinterpret_cast<ACCESS_ALLOWED_OBJECT_ACE*>(objectAce);
    ace->Header.AceType = ACCESS_ALLOWED_OBJECT_ACE_TYPE;
    ace->Mask = FILE_GENERIC_READ;
    ace->Flags = ACE_OBJECT_TYPE_PRESENT;
    ace->ObjectType = GUID{0x1, 0x2, 0x3, {4, 5, 6, 7, 8, 9, 10, 11}};
    // Without an inherited object type the SID follows the object type directly.
    auto* sid = reinterpret_cast<BYTE*>(&ace->InheritedObjectType);
    ASSERT_TRUE(::CopySid(SECURITY_MAX_SID_SIZE, sid, users));
    ace->Header.AceSize = static_cast<WORD>(sid - objectAce + ::GetLengthSid(users));
    ASSERT_TRUE(::AddAce(reinterpret_cast<PACL>(objectAcl), ACL_REVISION_DS, MAXDWORD, objectAce, ace->Header.AceSize));
    ASSERT_TRUE(::AddAccessAllowedAce(reinterpret_cast<PACL>(plainAcl), ACL_REVISION, FILE_GENERIC_READ, users));
    ASSERT_TRUE(::SetSecurityDescriptorDacl(&descriptor, TRUE, reinterpret_cast<PACL>(objectAcl), FALSE));
    for (TFolderRights rights : {TFolderRights::frReplace, TFolderRights::frChange})
        EXPECT_FALSE(OnlyAdministratorsControl(&descriptor, nullptr, rights)) << "object entry";
    ASSERT_TRUE(::SetSecurityDescriptorDacl(&descriptor, TRUE, reinterpret_cast<PACL>(plainAcl), FALSE));
    for (TFolderRights rights : {TFolderRights::frReplace, TFolderRights::frChange})
        EXPECT_TRUE(OnlyAdministratorsControl(&descriptor, nullptr, rights)) << "plain read entry";
}

struct TSuitableCase {
    const wchar_t* Folder;
    bool Unsuitable;
};

class UnsuitableFolderTest : public ::testing::TestWithParam<TSuitableCase> {};

TEST_P(UnsuitableFolderTest, TheSystemsFoldersAndWhatIsAboveThemAreRefused) {
    const std::vector<std::wstring> system = {L"C:\\Windows",         L"C:\\Windows\\System32",
                                              L"C:\\Program Files\\", L"C:\\ProgramData",
                                              L"C:\\Users",           L"C:\\Users\\admin"};
    EXPECT_EQ(GetParam().Unsuitable, IsUnsuitableProgramFolder(GetParam().Folder, system))
        << std::string(GetParam().Folder, GetParam().Folder + wcslen(GetParam().Folder));
}

INSTANTIATE_TEST_SUITE_P(
    Folders, UnsuitableFolderTest,
    ::testing::Values(TSuitableCase{L"C:\\Corvelle", false}, TSuitableCase{L"C:\\Corvelle\\", false},
                      TSuitableCase{L"D:\\Tools\\Corvelle", false},
                      TSuitableCase{L"C:\\Program Files\\Corvelle", false},
                      TSuitableCase{L"C:\\Program", false}, // not above "Program Files"
                      TSuitableCase{L"C:\\Users\\admin\\Apps\\Corvelle", false}, TSuitableCase{L"C:\\", true},
                      TSuitableCase{L"C:", true}, TSuitableCase{L"C:\\windows", true},
                      TSuitableCase{L"c:\\WINDOWS\\", true}, TSuitableCase{L"C:\\Program Files", true},
                      TSuitableCase{L"C:\\Users", true}, TSuitableCase{L"C:\\Users\\admin", true},
                      TSuitableCase{L"Corvelle", true}, TSuitableCase{L"\\\\server\\share\\Corvelle", true},
                      TSuitableCase{L"C:\\Apps\\..\\Windows", true}, TSuitableCase{L"C:\\Apps\\.\\Corvelle", true},
                      TSuitableCase{L"C:\\Corvelle.", true}, TSuitableCase{L"C:\\Corvelle ", true},
                      TSuitableCase{L"C:\\Apps/Corvelle", true}, TSuitableCase{L"C:\\Apps\\\\Corvelle", true}));

// The folder step and the install mode's protection work on this scratch tree.
class ProgramFolderTest : public ::testing::Test {
protected:
    const std::wstring Root = L"C:\\QuilmoFolderTest";

    void SetUp() override {
        RemoveTree(Root);
        ASSERT_TRUE(::CreateDirectoryW(Root.c_str(), nullptr));
    }
    void TearDown() override { RemoveTree(Root); }
};

DWORD WINAPI PretendWritten(LPCWSTR, SE_OBJECT_TYPE, SECURITY_INFORMATION, PSID, PSID, PACL, PACL) {
    return ERROR_SUCCESS;
}

DWORD WINAPI RefuseOwner(LPCWSTR path, SE_OBJECT_TYPE type, SECURITY_INFORMATION info, PSID owner, PSID group,
                         PACL dacl, PACL sacl) {
    if (info & OWNER_SECURITY_INFORMATION) return ERROR_ACCESS_DENIED;
    return ::SetNamedSecurityInfoW(const_cast<LPWSTR>(path), type, info, owner, group, dacl, sacl);
}

// A folder everybody may change: the install mode's protection succeeds only when what it wrote is
// what the folder has afterwards, and stops at an owner it could not set.
TEST_F(ProgramFolderTest, ProtectionHoldsOnlyWhenTheFolderReadsBackAsProtected) {
    const std::wstring folder = Root + L"\\Program";
    ASSERT_TRUE(::CreateDirectoryW(folder.c_str(), nullptr));
    ASSERT_TRUE(OpenToEverybody(folder));
    {
        qmo::TScopedOverride hook(SetFileSecurityHook, &PretendWritten);
        EXPECT_FALSE(ProtectProgramFolder(folder)) << "a write that did not take passed";
    }
    {
        qmo::TScopedOverride hook(SetFileSecurityHook, &RefuseOwner);
        EXPECT_FALSE(ProtectProgramFolder(folder)) << "an owner that could not be set passed";
    }
    EXPECT_FALSE(OnlyAdministratorsCanChange(folder));
    EXPECT_TRUE(ProtectProgramFolder(folder));
    EXPECT_TRUE(OnlyAdministratorsCanChange(folder));
}

// The install mode sets up nothing that would start the program, or load the band, from a folder it
// could not secure.
TEST(InstallModeFolderTest, NothingIsSetUpFromAProgramFolderThatCannotBeSecured) {
    if (!Settings) InitializeProcessSettings();
    StopResidents();
    RemoveInstallTraces();
    TReportServer reports;
    {
        qmo::TScopedOverride hook(SetFileSecurityHook, &RefuseOwner);
        InstallMode();
    }
    EXPECT_EQ(L"<none>", ReadString(HKEY_LOCAL_MACHINE, kRunKey, L"Quilmo", KEY_WOW64_32KEY));
    EXPECT_EQ(0, reports.Count("INQMO"));
    {
        qmo::TScopedOverride hook(SetFileSecurityHook, &PretendWritten);
        InstallMode();
    }
    EXPECT_NE(L"<none>", ReadString(HKEY_LOCAL_MACHINE, kRunKey, L"Quilmo", KEY_WOW64_32KEY))
        << "the folder reads back as protected, yet the install stopped";
    RemoveInstallTraces();
}

ULONGLONG FolderId(const std::wstring& folder) {
    const qmo::TKernelHandle handle(::CreateFileW(folder.c_str(), FILE_READ_ATTRIBUTES,
                                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!handle || !::GetFileInformationByHandle(handle.Get(), &info)) return 0;
    return (static_cast<ULONGLONG>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
}

TEST_F(ProgramFolderTest, MissingFoldersAreMadeForAdministratorsAlone) {
    const std::wstring folder = Root + L"\\Apps\\Tools\\Corvelle";
    EXPECT_EQ(TProgramFolderResult::pfReady, PrepareProgramFolder(folder, false));
    for (const std::wstring& made : {Root + L"\\Apps", Root + L"\\Apps\\Tools", folder}) {
        EXPECT_TRUE(::GetFileAttributesW(made.c_str()) & FILE_ATTRIBUTE_DIRECTORY);
        EXPECT_TRUE(OnlyAdministratorsCanChange(made)) << std::string(made.begin(), made.end());
    }
    EXPECT_TRUE(FolderNames(folder).empty());
}

// What a standard user made beforehand: a folder open to everybody, with a library, files that
// resist deletion and a tree inside, and a handle that the user opened on it while it was theirs.
// Everything goes, and the folder itself is a new one, so that whatever that handle may do (change
// the permissions back, with the rights it was opened with) concerns a folder that is gone.
TEST_F(ProgramFolderTest, AFolderSomebodyMadeIsEmptiedAndMadeAnew) {
    const std::wstring folder = Root + L"\\Corvelle";
    ASSERT_TRUE(::CreateDirectoryW(folder.c_str(), nullptr));
    ASSERT_TRUE(::CreateDirectoryW((folder + L"\\sub").c_str(), nullptr));
    ASSERT_TRUE(::CreateDirectoryW((folder + L"\\sub\\deeper").c_str(), nullptr));
    for (const wchar_t* name : {L"\\VERSION.dll", L"\\QuilmoTray64.exe", L"\\sub\\deeper\\uxtheme.dll"})
        WriteFile(folder + name);
    WriteFile(folder + L"\\readonly.dll");
    ASSERT_TRUE(::SetFileAttributesW((folder + L"\\readonly.dll").c_str(), FILE_ATTRIBUTE_READONLY));
    ASSERT_TRUE(OpenToEverybody(folder));
    const ULONGLONG before = FolderId(folder);
    ASSERT_NE(0u, before);
    qmo::TKernelHandle usersHandle(::CreateFileW(folder.c_str(), READ_CONTROL | WRITE_DAC,
                                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    ASSERT_TRUE(usersHandle);

    EXPECT_EQ(TProgramFolderResult::pfReady, PrepareProgramFolder(folder, false));
    EXPECT_TRUE(FolderNames(folder).empty());
    EXPECT_TRUE(OnlyAdministratorsCanChange(folder));
    EXPECT_NE(before, FolderId(folder)) << "the folder the user had a handle on is still the program folder";
    usersHandle.Reset();
    EXPECT_EQ(std::vector<std::wstring>{L"Corvelle"}, FolderNames(Root)) << "the old folder was left beside it";
}

TEST_F(ProgramFolderTest, AFolderBelowOneEverybodyMayChangeIsRefused) {
    const std::wstring open = Root + L"\\Open";
    ASSERT_TRUE(::CreateDirectoryW(open.c_str(), nullptr));
    ASSERT_TRUE(OpenToEverybody(open));
    EXPECT_EQ(TProgramFolderResult::pfUnsafeParent, PrepareProgramFolder(open + L"\\Corvelle", false));
    EXPECT_TRUE(FolderNames(open).empty());
}

// Held by another program in a way that could delete or rename it, or with a file inside that can
// be neither deleted nor renamed: refused, and what is there stays.
TEST_F(ProgramFolderTest, WhatAnotherProgramHoldsIsRefusedAndLeftAlone) {
    const std::wstring folder = Root + L"\\Corvelle";
    ASSERT_TRUE(::CreateDirectoryW(folder.c_str(), nullptr));
    WriteFile(folder + L"\\held.dll");
    {
        const qmo::TKernelHandle holder(::CreateFileW(folder.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        ASSERT_TRUE(holder);
        EXPECT_EQ(TProgramFolderResult::pfInUse, PrepareProgramFolder(folder, false));
        EXPECT_EQ(std::vector<std::wstring>{L"held.dll"}, FolderNames(folder));
    }
    const qmo::TKernelHandle file(::CreateFileW((folder + L"\\held.dll").c_str(), GENERIC_READ, FILE_SHARE_READ,
                                                nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(file);
    for (bool earlier : {false, true}) {
        EXPECT_EQ(TProgramFolderResult::pfNotEmptied, PrepareProgramFolder(folder, earlier)) << earlier;
        EXPECT_EQ(std::vector<std::wstring>{L"held.dll"}, FolderNames(folder));
    }
}

// The links are made from the Linux side before the run (Wine cannot make them).
TEST(ProgramFolderLinkTest, AFolderThatIsALinkOrLiesBelowOneIsRefused) {
    const std::wstring base = L"C:\\qmo-install-links\\";
    ASSERT_TRUE(Exists(base + L"target\\keep.txt")) << "the link fixture did not run";
    ASSERT_NE(0u, ::GetFileAttributesW((base + L"link").c_str()) & FILE_ATTRIBUTE_REPARSE_POINT);
    EXPECT_EQ(TProgramFolderResult::pfLink, PrepareProgramFolder(base + L"link", false));
    EXPECT_EQ(TProgramFolderResult::pfLink, PrepareProgramFolder(base + L"link\\Corvelle", false));
    EXPECT_EQ(std::vector<std::wstring>{L"keep.txt"}, FolderNames(base + L"target"));
}

struct TStepCase {
    const wchar_t* Arguments;
    DWORD ExitCode;
};

class PrepareFolderStepTest : public ::testing::TestWithParam<TStepCase> {
protected:
    void TearDown() override { RemoveTree(L"C:\\QuilmoStepTest"); }
};

// The package's step itself: what it says, through its exit code, to the package's script.
TEST_P(PrepareFolderStepTest, TheExitCodeSaysWhatHappened) {
    ASSERT_TRUE(Exists(PrepareFolderExe())) << "no folder step in this build";
    EXPECT_EQ(GetParam().ExitCode,
              testsupport::RunAndWait(L"\"" + PrepareFolderExe() + L"\" " + GetParam().Arguments, 60000))
        << std::string(GetParam().Arguments, GetParam().Arguments + wcslen(GetParam().Arguments));
}

INSTANTIATE_TEST_SUITE_P(CommandLines, PrepareFolderStepTest,
                         ::testing::Values(TStepCase{L"\"C:\\QuilmoStepTest\\Corvelle\"", 0},
                                           TStepCase{L"/EARLIER \"C:\\QuilmoStepTest\\Corvelle\"", 0},
                                           TStepCase{L"C:\\", 11}, TStepCase{L"C:\\windows", 11},
                                           TStepCase{L"C:\\qmo-install-links\\link", 13}, TStepCase{L"", 2},
                                           TStepCase{L"/EARLIER", 2}, TStepCase{L"C:\\a C:\\b", 2}));

} // namespace
