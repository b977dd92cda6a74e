/*
 * Checks version resources as read from the running test program, from the child helper, and from
 * files that have no usable resource. For the last group, GetFileVersionText gives empty text and
 * TFileVersion reports itself not valid.
 */
#include "sysutil/FileVersion.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace qmo;

using namespace sysutil_test;

namespace {

// With a null module, GetModuleFileNameW names the running test program; the returned length
// bounds the string.
std::wstring OwnPath() {
    wchar_t path[MAX_PATH];
    DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    return std::wstring(path, length);
}

TEST(FileVersionTest, ReadsFileVersionOfTheBlocksTranslation) {
    EXPECT_EQ(L"1.2.3.4", GetFileVersionText(OwnPath()));
    TFileVersion version(OwnPath());
    EXPECT_TRUE(version.Valid());
    EXPECT_EQ(L"Quilmo system utility tests", version.StringValue(L"FileDescription"));
    EXPECT_EQ(L"", version.StringValue(L"NoSuchValue"));
}

// The child's translation names a table the block lacks; its first table answers instead.
TEST(FileVersionTest, FallsBackToTheFirstStringTable) { EXPECT_EQ(L"2.0.0.7", GetFileVersionText(ChildPath())); }

TEST(FileVersionTest, FilesWithoutVersionGiveEmptyText) {
    TScratchFolder scratch;
    const std::wstring plain = scratch / L"plain.txt";
    ASSERT_TRUE(WriteFileBytes(plain, "no resources here"));
    const std::wstring fakePe = scratch / L"fake.dll";
    // "MZ" followed by 0xFF bytes starts like an executable but has nothing readable after the
    // signature.
    ASSERT_TRUE(WriteFileBytes(fakePe, std::string("MZ") + std::string(300, '\xff')));

    // The empty path joins the unreadable and missing files and must give the same empty, invalid
    // answer.
    for (const std::wstring& path : {plain, fakePe, scratch / L"missing.exe", std::wstring()}) {
        EXPECT_EQ(L"", GetFileVersionText(path)) << path;
        EXPECT_FALSE(TFileVersion(path).Valid()) << path;
    }
}

} // namespace
