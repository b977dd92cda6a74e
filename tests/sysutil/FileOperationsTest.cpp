#include "sysutil/FileOperations.h"

#include "sysutil/ObjectSecurity.h"
#include "sysutil/Trace.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <aclapi.h>
#include <sddl.h>

#include <algorithm>

using namespace qmo;

using namespace sysutil_test;

namespace {

const wchar_t* const kSessionManager = L"SYSTEM\\CurrentControlSet\\Control\\Session Manager";
const wchar_t* const kPendingRenames = L"PendingFileRenameOperations";

// The restart-time operations as (source, target) pairs; an empty target means deletion.
std::vector<std::pair<std::wstring, std::wstring>> PendingRenames() {
    std::vector<std::pair<std::wstring, std::wstring>> result;
    HKEY key;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSessionManager, 0, KEY_READ, &key) != ERROR_SUCCESS) return result;
    DWORD type = 0, size = 0;
    std::vector<wchar_t> data;
    if (::RegQueryValueExW(key, kPendingRenames, nullptr, &type, nullptr, &size) == ERROR_SUCCESS && size) {
        data.assign(size / sizeof(wchar_t) + 2, 0);
        ::RegQueryValueExW(key, kPendingRenames, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size);
    }
    ::RegCloseKey(key);
    std::vector<std::wstring> strings;
    for (size_t i = 0; i < size / sizeof(wchar_t);) {
        std::wstring s(data.data() + i);
        i += s.size() + 1;
        strings.push_back(s);
    }
    for (size_t i = 0; i + 1 < strings.size(); i += 2) result.emplace_back(strings[i], strings[i + 1]);
    return result;
}

// Drops the pairs whose source lies in `folder`, so that a later session start moves nothing.
void ForgetPendingRenames(const std::wstring& folder) {
    std::wstring kept;
    for (const auto& [source, target] : PendingRenames())
        if (source.find(folder) == std::wstring::npos) kept += source + L'\0' + target + L'\0';
    HKEY key;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSessionManager, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) return;
    if (kept.empty()) {
        ::RegDeleteValueW(key, kPendingRenames);
    } else {
        kept += L'\0';
        ::RegSetValueExW(key, kPendingRenames, 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(kept.data()),
                         static_cast<DWORD>(kept.size() * sizeof(wchar_t)));
    }
    ::RegCloseKey(key);
}

bool EndsWith(const std::wstring& text, const std::wstring& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Whether the DACL of the file or folder has an allowed entry for the world group that lets it
// write.
bool WorldMayWrite(const std::wstring& path) {
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (::GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl,
                                nullptr, &descriptor) != ERROR_SUCCESS)
        return false;
    bool result = false;
    for (DWORD i = 0; dacl && i < dacl->AceCount; ++i) {
        ACCESS_ALLOWED_ACE* ace = nullptr;
        if (!::GetAce(dacl, i, reinterpret_cast<void**>(&ace))) continue;
        if (ace->Header.AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
        if (!::EqualSid(&ace->SidStart, WorldSid())) continue;
        if (ace->Mask & (GENERIC_ALL | GENERIC_WRITE | FILE_WRITE_DATA)) result = true;
    }
    ::LocalFree(descriptor);
    return result;
}

class FileOperationsTest : public ::testing::Test {
protected:
    void TearDown() override { ForgetPendingRenames(Scratch.Path()); }
    TScratchFolder Scratch;
};

TEST_F(FileOperationsTest, ExistenceAndSize) {
    const std::wstring file = Scratch / L"five.bin";
    ASSERT_TRUE(WriteFileBytes(file, "12345"));
    EXPECT_TRUE(IsExistingFile(file));
    EXPECT_FALSE(IsExistingFolder(file));
    EXPECT_TRUE(IsExistingFolder(Scratch.Path()));
    EXPECT_FALSE(IsExistingFile(Scratch.Path()));
    EXPECT_FALSE(IsExistingFile(Scratch / L"missing"));
    EXPECT_FALSE(IsExistingFolder(Scratch / L"missing"));

    EXPECT_EQ(5, FileSizeOf(file));
    EXPECT_EQ(-1, FileSizeOf(Scratch / L"missing.bin"));
    EXPECT_EQ(-1, FileSizeOf(Scratch / L"no\\such\\folder.bin"));
}

TEST_F(FileOperationsTest, ForceDeleteFile) {
    const std::wstring file = Scratch / L"readonly.txt";
    ASSERT_TRUE(WriteFileBytes(file, "x"));
    ASSERT_TRUE(::SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
    EXPECT_TRUE(ForceDeleteFile(file));
    EXPECT_FALSE(IsExistingFile(file));

    const std::wstring missing = Scratch / L"missing.txt";
    const auto pendingBefore = PendingRenames();
    EXPECT_FALSE(ForceDeleteFile(missing));
    EXPECT_FALSE(ForceDeleteFile(Scratch.Path())); // a folder is no file
    EXPECT_TRUE(IsExistingFolder(Scratch.Path()));
    // With `later`, a missing file counts as done and nothing is scheduled.
    EXPECT_FALSE(ForceDeleteFileOrLater(missing, false));
    EXPECT_TRUE(ForceDeleteFileOrLater(missing, true));
    EXPECT_EQ(pendingBefore, PendingRenames());
}

TEST_F(FileOperationsTest, CopyFileGranted) {
    const std::wstring source = Scratch / L"source.txt";
    const std::wstring target = Scratch / L"target.txt";
    ASSERT_TRUE(WriteFileBytes(source, "new"));

    EXPECT_FALSE(CopyFileGranted(Scratch / L"missing.txt", target, false, true));
    EXPECT_FALSE(IsExistingFile(target));

    ASSERT_TRUE(WriteFileBytes(target, "old"));
    EXPECT_FALSE(CopyFileGranted(source, target, false, false));
    EXPECT_EQ("old", ReadFileBytes(target));

    ASSERT_TRUE(::SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_TRUE(CopyFileGranted(source, target, false, true));
    EXPECT_EQ("new", ReadFileBytes(target));
    EXPECT_FALSE(WorldMayWrite(target));

    const std::wstring granted = Scratch / L"granted.txt";
    EXPECT_TRUE(CopyFileGranted(source, granted, true, false));
    EXPECT_EQ("new", ReadFileBytes(granted));
    EXPECT_TRUE(WorldMayWrite(granted));
}

TEST_F(FileOperationsTest, GrantEveryoneFullAccessVariants) {
    for (bool daclOnly : {false, true}) {
        const std::wstring folder = Scratch / (daclOnly ? L"dacl" : L"full");
        ASSERT_TRUE(::CreateDirectoryW(folder.c_str(), nullptr));
        ASSERT_FALSE(WorldMayWrite(folder));
        EXPECT_TRUE(daclOnly ? GrantEveryoneFullAccessDacl(folder) : GrantEveryoneFullAccess(folder));
        EXPECT_TRUE(WorldMayWrite(folder));
    }
    EXPECT_FALSE(GrantEveryoneFullAccess(Scratch / L"missing"));
}

TEST_F(FileOperationsTest, CreateFolderPath) {
    const std::wstring nested = Scratch / L"a\\b\\c\\";
    EXPECT_TRUE(CreateFolderPath(nested));
    EXPECT_TRUE(IsExistingFolder(nested));
    EXPECT_TRUE(CreateFolderPath(nested)); // existing
    // Wine gives new files and folders a DACL of its own making whatever security attributes
    // they are created with, so only the outcome of the world-access path is checked here.
    EXPECT_TRUE(CreateFolderPath(Scratch / L"shared\\inner", true));
    EXPECT_TRUE(IsExistingFolder(Scratch / L"shared\\inner"));

    EXPECT_FALSE(CreateFolderPath(L""));
    EXPECT_FALSE(CreateFolderPath(L"\\"));
    EXPECT_TRUE(CreateFolderPath(L"C:"));
    EXPECT_TRUE(CreateFolderPath(L"C:\\"));
    ASSERT_TRUE(WriteFileBytes(Scratch / L"file", "x"));
    EXPECT_FALSE(CreateFolderPath(Scratch / L"file\\below"));
    EXPECT_FALSE(CreateFolderPath(Scratch / L"file"));
}

TEST_F(FileOperationsTest, RemoveFolderTreeRemovesNestedTree) {
    const std::wstring root = Scratch / L"tree";
    ASSERT_TRUE(CreateFolderPath(root + L"\\one\\two\\three"));
    ASSERT_TRUE(CreateFolderPath(root + L"\\empty"));
    for (const wchar_t* name : {L"\\top.txt", L"\\one\\a.txt", L"\\one\\two\\b.txt", L"\\one\\two\\three\\c.txt"})
        ASSERT_TRUE(WriteFileBytes(root + name, "data"));
    ASSERT_TRUE(::SetFileAttributesW((root + L"\\one\\two\\b.txt").c_str(), FILE_ATTRIBUTE_READONLY));

    EXPECT_TRUE(RemoveFolderTree(root, false));
    EXPECT_FALSE(IsExistingFolder(root));
    EXPECT_TRUE(IsExistingFolder(Scratch.Path()));

    EXPECT_FALSE(RemoveFolderTree(Scratch / L"missing", false));
}

// A tree the user can change, removed elevated: links inside it, or the tree itself being one, are
// never followed. The tree is made from the Linux side before the run (Wine cannot make links).
// Wine follows a link opened through a handle and so cannot remove the link itself; Windows can.
TEST_F(FileOperationsTest, RemoveFolderTreeDoesNotFollowLinks) {
    const std::wstring base = L"C:\\qmo-links\\";
    ASSERT_TRUE(IsExistingFile(base + L"outside\\keep.txt")) << "the link fixture did not run";
    ASSERT_NE(0u, ::GetFileAttributesW((base + L"tree\\link").c_str()) & FILE_ATTRIBUTE_REPARSE_POINT);

    (void)RemoveFolderTree(base + L"rootlink", false);
    EXPECT_EQ("keep\n", ReadFileBytes(base + L"outside\\keep.txt"));

    (void)RemoveFolderTree(base + L"tree", false);
    EXPECT_EQ("keep\n", ReadFileBytes(base + L"outside\\keep.txt"));
    EXPECT_FALSE(IsExistingFile(base + L"tree\\file.txt"));
    EXPECT_FALSE(IsExistingFile(base + L"tree\\sub\\file.txt"));
}

// An elevated delete that cannot delete a file never opens the file up to other users.
TEST_F(FileOperationsTest, ForceDeleteNeverWidensPermissions) {
    const std::wstring file = Scratch / L"held.txt";
    ASSERT_TRUE(WriteFileBytes(file, "x"));
    auto dacl = [&file] {
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        std::wstring text;
        if (::GetNamedSecurityInfoW(file.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, nullptr,
                                    nullptr, &descriptor) == ERROR_SUCCESS) {
            LPWSTR sddl = nullptr;
            if (::ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor, SDDL_REVISION_1,
                                                                       DACL_SECURITY_INFORMATION, &sddl, nullptr)) {
                text = sddl;
                ::LocalFree(sddl);
            }
            ::LocalFree(descriptor);
        }
        return text;
    };
    const std::wstring before = dacl();
    ASSERT_FALSE(before.empty());
    // Held without delete sharing: neither deleted nor renamed aside.
    HANDLE held = ::CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, held);
    EXPECT_FALSE(ForceDeleteFile(file));
    ::CloseHandle(held);
    EXPECT_EQ(before, dacl());
    EXPECT_TRUE(ForceDeleteFile(file));
}

// A file that may be renamed but not deleted (a running program) is set aside: its name is free at
// once and the set-aside file goes at the next restart.
TEST_F(FileOperationsTest, ForceDeleteSetsARunningProgramAside) {
    const std::wstring program = Scratch / L"running.exe";
    ASSERT_TRUE(::CopyFileW(ChildPath().c_str(), program.c_str(), FALSE));
    const qmo::TKernelHandle child = StartChild({L"sleep", L"20000"}, program);
    ASSERT_TRUE(child);
    const bool freed = ForceDeleteFile(program);
    ::TerminateProcess(child.Get(), 0);
    ::WaitForSingleObject(child.Get(), 5000);
    EXPECT_TRUE(freed);
    EXPECT_FALSE(IsExistingFile(program));
    const auto pending = PendingRenames();
    EXPECT_TRUE(std::any_of(pending.begin(), pending.end(), [&program](const auto& rename) {
        return rename.first.find(program + L".") != std::wstring::npos && rename.second.empty();
    })) << "the running program was not set aside for deletion at the next restart";
}

bool AnyPendingBelow(const std::wstring& folder) {
    for (const auto& [source, target] : PendingRenames())
        if (source.find(folder) != std::wstring::npos || target.find(folder) != std::wstring::npos) return true;
    return false;
}

// Without `later` nothing of a tree the user can change is scheduled for the next restart, where a
// link swapped in meanwhile would choose what is deleted: what cannot go now stays, and is traced.
TEST_F(FileOperationsTest, RemovalWithoutLaterSchedulesNothingAndTracesWhatStays) {
    const std::wstring root = Scratch / L"data";
    ASSERT_TRUE(CreateFolderPath(root + L"\\sub"));
    const std::wstring held = root + L"\\sub\\held.dat", other = root + L"\\other.dat";
    ASSERT_TRUE(WriteFileBytes(held, "held"));
    ASSERT_TRUE(WriteFileBytes(other, "x"));
    const std::wstring trace = Scratch / L"trace.log";
    SetTraceFile(trace);
    {
        const qmo::TKernelHandle holder(
            ::CreateFileW(held.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(holder);
        EXPECT_FALSE(RemoveFolderTree(root, false));
    }
    StopTraceFile();
    EXPECT_EQ("held", ReadFileBytes(held));
    EXPECT_FALSE(IsExistingFile(other));
    EXPECT_FALSE(AnyPendingBelow(root));
    const std::string text = ReadFileBytes(trace);
    const std::string narrow(held.begin(), held.end());
    EXPECT_NE(std::string::npos, text.find(": left " + narrow + ": 32 ")) << text;
    EXPECT_NE(std::string::npos, text.find(": left " + std::string(root.begin(), root.end()) + ":")) << text;

    // A running program, which only a rename could move out of the way, is not set aside either.
    const std::wstring program = root + L"\\running.exe";
    ASSERT_TRUE(::CopyFileW(ChildPath().c_str(), program.c_str(), FALSE));
    const qmo::TKernelHandle child = StartChild({L"sleep", L"20000"}, program);
    ASSERT_TRUE(child);
    const bool removed = RemoveFolderTree(root, false);
    const bool deleted = ForceDeleteFileOrLater(program, false);
    ::TerminateProcess(child.Get(), 0);
    ::WaitForSingleObject(child.Get(), 5000);
    EXPECT_FALSE(removed);
    EXPECT_FALSE(deleted);
    EXPECT_TRUE(IsExistingFile(program));
    EXPECT_FALSE(AnyPendingBelow(root));
    EXPECT_TRUE(RemoveFolderTree(root, false));
}

TEST_F(FileOperationsTest, DeleteAtRestart) {
    const auto pendingBefore = PendingRenames();
    EXPECT_TRUE(DeleteFileAtRestart(Scratch / L"missing.txt"));
    EXPECT_TRUE(DeleteFolderAtRestart(Scratch / L"missing"));
    EXPECT_EQ(pendingBefore, PendingRenames());

    const std::wstring file = Scratch / L"doomed.txt";
    ASSERT_TRUE(WriteFileBytes(file, "x"));
    EXPECT_TRUE(DeleteFileAtRestart(file));
    EXPECT_TRUE(IsExistingFile(file)); // only scheduled
    const auto pending = PendingRenames();
    EXPECT_TRUE(std::any_of(pending.begin(), pending.end(),
                            [&](const auto& p) { return EndsWith(p.first, file) && p.second.empty(); }));
}

TEST_F(FileOperationsTest, MoveFileLater) {
    const std::wstring source = Scratch / L"source.new";
    const std::wstring target = Scratch / L"target.exe";
    EXPECT_FALSE(MoveFileLater(source, target, true)); // no source

    // Without an attempt now, the move is only scheduled and the result says "not moved".
    ASSERT_TRUE(WriteFileBytes(source, "new"));
    ASSERT_TRUE(WriteFileBytes(target, "old"));
    EXPECT_FALSE(MoveFileLater(source, target, false));
    EXPECT_EQ("new", ReadFileBytes(source));
    EXPECT_EQ("old", ReadFileBytes(target));
    const auto pending = PendingRenames();
    EXPECT_TRUE(std::any_of(pending.begin(), pending.end(),
                            [&](const auto& p) { return EndsWith(p.first, source) && EndsWith(p.second, target); }));

    // With an attempt now, the file replaces the target at once.
    EXPECT_TRUE(MoveFileLater(source, target, true));
    EXPECT_FALSE(IsExistingFile(source));
    EXPECT_EQ("new", ReadFileBytes(target));
}

TEST_F(FileOperationsTest, ReplaceFileAtRestartOnlySchedules) {
    const std::wstring source = Scratch / L"app.new";
    const std::wstring target = Scratch / L"app.exe";
    ASSERT_TRUE(WriteFileBytes(source, "new"));
    ASSERT_TRUE(WriteFileBytes(target, "old"));
    EXPECT_TRUE(ReplaceFileAtRestart(source, target));
    EXPECT_EQ("old", ReadFileBytes(target));
    const auto pending = PendingRenames();
    EXPECT_TRUE(std::any_of(pending.begin(), pending.end(),
                            [&](const auto& p) { return EndsWith(p.first, source) && EndsWith(p.second, target); }));
}

} // namespace
