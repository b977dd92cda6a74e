/*
 * Tests SystemPaths. Folder text is cut at its first NUL and ends in exactly one backslash, and
 * the folders match Wine's default layout. ProgramFilesDir is read through the 32- or 64-bit
 * registry view chosen by UseRegistry32View, while the native folder always comes from the 64-bit
 * view. Every folder getter returns empty text or a path ending in one backslash.
 * ReadShellFolderValue reads the registry afresh each time, while GetUserDesktopFolder keeps its
 * first answer. The shell image lists have the expected icon sizes.
 */
#include "shell/SystemPaths.h"

#include "sysutil/Registry.h"

#include <commctrl.h>
#include <commoncontrols.h>
#include <shlobj.h>

#include <gtest/gtest.h>

using namespace qmo;

namespace {

bool EqualNoCase(const std::wstring& a, const std::wstring& b) {
    // TRUE makes CompareStringOrdinal ignore case character by character, and -1 lengths read up
    // to the NUL.
    return ::CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_EQUAL;
}

// EXPECT_PRED2 prints both paths when the comparison fails.
#define EXPECT_PATH_EQ(expected, actual) EXPECT_PRED2(EqualNoCase, std::wstring(expected), actual)

TEST(SystemPaths, FolderTextIsCutAtNulAndEndsInOneBackslash) {
    struct Case {
        std::wstring in, out;
    };
    // A leading NUL gives empty text, not a lone backslash; anything after the first NUL is
    // dropped before the backslash is added.
    const Case cases[] = {
        {L"", L""},
        {L"C:\\a", L"C:\\a\\"},
        {L"C:\\a\\", L"C:\\a\\"},
        {std::wstring(L"C:\\a\0junk", 9), L"C:\\a\\"},
        {std::wstring(L"\0C:\\a", 5), L""},
    };
    for (const Case& c : cases) EXPECT_EQ(c.out, FinishFolderText(c.in));
    EXPECT_EQ(L"ab", TrimAtNul(std::wstring(L"ab\0c", 4)));
}

TEST(SystemPaths, WineInstallationFolders) {
    EXPECT_PATH_EQ(L"C:\\windows\\", GetWindowsFolder());
    EXPECT_PATH_EQ(L"C:\\windows\\system32\\", GetSystemFolder());
    EXPECT_PATH_EQ(L"C:\\windows\\syswow64\\", GetSystemFolder32());
    EXPECT_PATH_EQ(L"C:\\Program Files (x86)\\", GetProgramFilesFolder32());
}

// The main thread reads in the 32-bit view; the native folder still comes from the 64-bit one.
// A 64-only Wine prefix has no 32-bit "ProgramFilesDir"; it is put there as 64-bit Windows has it.
class ProgramFilesDir : public ::testing::Test {
protected:
    static constexpr const wchar_t* kKey = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
    void SetUp() override {
        // The 32-bit view is chosen before the read. FAdded records whether the value had to be
        // written, so TearDown deletes only what this test added.
        UseRegistry32View = true;
        std::wstring text;
        FAdded = !ReadRegString(HKEY_LOCAL_MACHINE, kKey, L"ProgramFilesDir", text);
        if (FAdded) {
            ASSERT_TRUE(WriteRegString(HKEY_LOCAL_MACHINE, kKey, L"ProgramFilesDir", L"C:\\Program Files (x86)"));
        }
    }
    void TearDown() override {
        // The view is set again because the test body clears it, and the delete must go to the
        // view the write went to; the flag is then left off for the tests that follow.
        UseRegistry32View = true;
        if (FAdded) DeleteRegValue(HKEY_LOCAL_MACHINE, kKey, L"ProgramFilesDir");
        UseRegistry32View = false;
    }
    bool FAdded = false;
};

TEST_F(ProgramFilesDir, FollowsTheRegistryViewAndTheNativeFolderUsesThe64BitOne) {
    EXPECT_PATH_EQ(L"C:\\Program Files (x86)\\", ReadProgramFilesDirValue());
    EXPECT_PATH_EQ(L"C:\\Program Files\\", GetNativeProgramFilesFolder());
    // Reading the native folder must leave both view flags as they were.
    EXPECT_TRUE(UseRegistry32View);
    EXPECT_FALSE(UseRegistry64View);
    UseRegistry32View = false;
    EXPECT_PATH_EQ(L"C:\\Program Files\\", ReadProgramFilesDirValue());
}

TEST(SystemPaths, EveryFolderIsEmptyOrEndsInABackslash) {
    const std::wstring folders[] = {
        GetWindowsFolder(),
        GetSystemFolder(),
        GetSystemFolder32(),
        GetProgramFilesFolder32(),
        GetNativeProgramFilesFolder(),
        GetProgramFilesFromRegistry(),
        GetUserDesktopFolder(),
        GetCommonDesktopFolder(),
        GetAppDataFolder(),
        GetSpecialFolder(CSIDL_PROGRAMS),
    };
    for (const std::wstring& f : folders) {
        EXPECT_EQ(std::wstring::npos, f.find(L'\t')) << f;
        if (f.empty()) continue;
        EXPECT_EQ(L'\\', f.back()) << f;
        // Checking the second-to-last character ensures the path ends in exactly one backslash,
        // not two.
        EXPECT_NE(L'\\', f[f.size() - 2]) << f;
    }
    EXPECT_FALSE(GetAppDataFolder().empty());
    EXPECT_EQ(GetSpecialFolder(CSIDL_APPDATA), GetAppDataFolder());
    EXPECT_EQ(L"", GetSpecialFolder(0x7777)); // no such CSIDL
}

class ShellFoldersValue : public ::testing::Test {
protected:
    static constexpr const wchar_t* kKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
    // FHad records whether a Desktop value existed, so TearDown either restores the original or
    // deletes the test's value.
    void SetUp() override { FHad = ReadRegString(HKEY_CURRENT_USER, kKey, L"Desktop", FOriginal); }
    void TearDown() override {
        if (FHad) (void)WriteRegString(HKEY_CURRENT_USER, kKey, L"Desktop", FOriginal);
        else DeleteRegValue(HKEY_CURRENT_USER, kKey, L"Desktop");
    }
    bool FHad = false;
    std::wstring FOriginal;
};

TEST_F(ShellFoldersValue, DesktopWithoutBackslashGetsOneAndTheCacheKeepsTheFirstAnswer) {
    // The cached answer is taken before the registry is changed; the later call must return it
    // unchanged, while ReadShellFolderValue sees the new value with a backslash added.
    const std::wstring first = GetUserDesktopFolder();
    ASSERT_TRUE(WriteRegString(HKEY_CURRENT_USER, kKey, L"Desktop", L"C:\\QuilmoMovedDesktop"));
    EXPECT_EQ(L"C:\\QuilmoMovedDesktop\\", ReadShellFolderValue(HKEY_CURRENT_USER, L"Desktop"));
    EXPECT_EQ(first, GetUserDesktopFolder());
    // Only string values count.
    DWORD number = 5;
    ASSERT_TRUE(WriteRegData(HKEY_CURRENT_USER, kKey, L"Desktop", REG_DWORD, &number, sizeof(number)));
    EXPECT_EQ(L"", ReadShellFolderValue(HKEY_CURRENT_USER, L"Desktop"));
}

TEST(SystemPaths, ShellImageListThroughTheExport) {
    IImageList* list = nullptr;
    // ShellGetImageList must return a working IImageList; at the default DPI the small list is 16
    // × 16 and the large one is 32 pixels wide.
    ASSERT_EQ(S_OK, ShellGetImageList(SHIL_SMALL, IID_IImageList, reinterpret_cast<void**>(&list)));
    ASSERT_NE(nullptr, list);
    int cx = 0, cy = 0;
    EXPECT_EQ(S_OK, list->GetIconSize(&cx, &cy));
    EXPECT_EQ(16, cx);
    EXPECT_EQ(16, cy);
    list->Release();

    list = nullptr;
    ASSERT_EQ(S_OK, ShellGetImageList(SHIL_LARGE, IID_IImageList, reinterpret_cast<void**>(&list)));
    EXPECT_EQ(S_OK, list->GetIconSize(&cx, &cy));
    EXPECT_EQ(32, cx);
    list->Release();
}

} // namespace
