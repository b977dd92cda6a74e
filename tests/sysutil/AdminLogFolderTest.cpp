#include "sysutil/AdminLogFolder.h"

#include "sysutil/FileOperations.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace qmo;

using namespace sysutil_test;

namespace {

// The folder is made when missing, and its files are written, sized, renamed, listed and deleted
// through its handle.
TEST(AdminLogFolderTest, MadeWhenMissingAndWorkedThroughItsHandle) {
    TScratchFolder scratch;
    const std::wstring path = scratch / L"Logs";
    TAdminLogFolder folder(path);
    ASSERT_TRUE(folder.IsOpen());
    EXPECT_TRUE(IsExistingFolder(path));
    EXPECT_EQ(-1, folder.FileSize(L"trace.log"));
    EXPECT_TRUE(folder.Append(L"trace.log", "one\r\n", 5));
    EXPECT_TRUE(folder.Append(L"trace.log", "two\r\n", 5));
    EXPECT_EQ(10, folder.FileSize(L"trace.log"));
    EXPECT_EQ("one\r\ntwo\r\n", ReadFileBytes(path + L"\\trace.log"));

    ASSERT_TRUE(WriteFileBytes(path + L"\\trace.old.log", "older"));
    EXPECT_TRUE(folder.Rename(L"trace.log", L"trace.old.log"));
    EXPECT_EQ("one\r\ntwo\r\n", ReadFileBytes(path + L"\\trace.old.log"));
    EXPECT_FALSE(IsExistingFile(path + L"\\trace.log"));

    qmo::TKernelHandle dump = folder.CreateNew(L"crash-1.dmp");
    ASSERT_TRUE(dump);
    DWORD written = 0;
    EXPECT_TRUE(::WriteFile(dump.Get(), "MDMP", 4, &written, nullptr));
    dump.Reset();
    EXPECT_FALSE(folder.CreateNew(L"crash-1.dmp")); // never over an existing file
    ASSERT_TRUE(CreateFolderPath(path + L"\\sub"));
    std::vector<std::wstring> names = folder.FileNames();
    std::sort(names.begin(), names.end());
    EXPECT_EQ((std::vector<std::wstring>{L"crash-1.dmp", L"trace.old.log"}), names);
    EXPECT_TRUE(folder.Delete(L"crash-1.dmp"));
    EXPECT_FALSE(IsExistingFile(path + L"\\crash-1.dmp"));

    // Names only, never paths out of the folder.
    for (const wchar_t* name : {L"..\\escape.log", L"sub\\x.log", L"C:x.log", L""})
        EXPECT_FALSE(folder.Append(name, "x", 1)) << std::string(name, name + wcslen(name)).c_str();
    EXPECT_FALSE(IsExistingFile(scratch / L"escape.log"));
    EXPECT_FALSE(folder.Rename(L"trace.old.log", L"..\\escape.log"));

    // Its parent must exist; nothing above it is made.
    EXPECT_FALSE(TAdminLogFolder(scratch / L"no\\Logs").IsOpen());
    EXPECT_FALSE(IsExistingFolder(scratch / L"no"));
}

// A folder that is a link and a file with a second name are never written through. The folder
// links are made from the Linux side before the run (Wine cannot make them) and shown by Wine as
// reparse points by path only. A file that is a symbolic link cannot be tried here: Wine 8 shows
// no reparse point for one, by path or by handle, and follows it; Windows opens the link itself.
TEST(AdminLogFolderTest, LinksAndSecondNamesAreRefused) {
    const std::wstring base = L"C:\\qmo-links\\";
    ASSERT_TRUE(IsExistingFile(base + L"outside\\keep.txt")) << "the link fixture did not run";
    EXPECT_FALSE(TAdminLogFolder(base + L"rootlink").IsOpen());
    EXPECT_FALSE(TAdminLogFolder(base + L"tree\\link").IsOpen());
    EXPECT_FALSE(IsExistingFile(base + L"outside\\trace.log"));

    TScratchFolder scratch;
    const std::wstring victim = scratch / L"victim.txt";
    ASSERT_TRUE(WriteFileBytes(victim, "precious"));
    TAdminLogFolder folder(scratch / L"Logs");
    ASSERT_TRUE(folder.IsOpen());
    ASSERT_TRUE(::CreateHardLinkW((scratch / L"Logs\\trace.log").c_str(), victim.c_str(), nullptr));
    EXPECT_FALSE(folder.Append(L"trace.log", "x", 1));
    EXPECT_EQ(-1, folder.FileSize(L"trace.log"));
    EXPECT_EQ("precious", ReadFileBytes(victim));
}

} // namespace
