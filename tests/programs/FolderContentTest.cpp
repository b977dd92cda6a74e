/*
 * Tests the start-menu folder helpers against scratch folders on disk. These helpers cover
 * stripping extensions, listing visible entries, building item records, resolving localized names
 * from desktop.ini through a TDesktopIniCache, and the comparison that orders rows. A cache is
 * built either from attributes a listing already gave or with ForFolder, which reads the folder
 * itself. A folder's desktop.ini only counts while the folder is marked read-only or system.
 */
#include "startmenu/FolderContent.h"

#include <gtest/gtest.h>

#include "ProgramsFixture.h"

#include <algorithm>
#include <set>
#include <vector>

using namespace qmo;

namespace {

using programstest::TScratchStartMenu;

TEST(FolderContentTest, NameWithoutExtensionCutsAtTheLastFullStop) {
    struct Case {
        const wchar_t* path;
        const wchar_t* name;
    };
    // The cut happens at the last '.', even in a name with no real extension: "Tools 1.5" gives
    // "Tools 1", and "README" stays whole.
    for (const Case& c :
         {Case{L"C:\\P\\Notepad.lnk", L"Notepad"}, Case{L"C:\\P\\Tools 1.5", L"Tools 1"},
          Case{L"C:\\P\\a.b.c.lnk", L"a.b.c"}, Case{L"C:\\P\\README", L"README"}, Case{L"Plain.exe", L"Plain"}})
        EXPECT_EQ(c.name, NameWithoutExtension(c.path)) << c.path;
}

TEST(FolderContentTest, ListingLeavesOutHiddenAndSystemEntriesAndTheDots) {
    qmo::TComInit com;
    TScratchStartMenu menu;
    menu.Shortcut(menu.User + L"Shown.lnk");
    menu.Shortcut(menu.User + L"Hidden.lnk");
    menu.Hide(menu.User + L"Hidden.lnk", FILE_ATTRIBUTE_HIDDEN);
    menu.Shortcut(menu.User + L"System.lnk");
    menu.Hide(menu.User + L"System.lnk", FILE_ATTRIBUTE_SYSTEM);
    menu.Folder(menu.User + L"Folder");
    menu.Folder(menu.User + L"HiddenFolder");
    menu.Hide(menu.User + L"HiddenFolder", FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN);
    // The desktop.ini written here is not among the names expected below either.
    programstest::WriteDesktopIni(menu.User, L"[LocalizedFileNames]\r\nShown.lnk=Gezeigt\r\n");

    std::set<std::wstring> names;
    ListFolderEntries(menu.User, [&](const WIN32_FIND_DATAW& data) {
        names.insert(data.cFileName);
        return true;
    });
    EXPECT_EQ((std::set<std::wstring>{L"Shown.lnk", L"Folder"}), names);

    int seen = 0;
    // The callback's return value decides whether listing goes on. Here the first call returns
    // false (1 < 1), so listing stops after one entry.
    ListFolderEntries(menu.User, [&](const WIN32_FIND_DATAW&) { return ++seen < 1; });
    EXPECT_EQ(1, seen);
    ListFolderEntries(menu.Root + L"Missing\\", [&](const WIN32_FIND_DATAW&) { return ++seen > 0; });
    ListFolderEntries(L"", [&](const WIN32_FIND_DATAW&) { return ++seen > 0; });
    // A missing folder and an empty path both yield no calls, so the count stays at 1.
    EXPECT_EQ(1, seen);
}

TEST(FolderContentTest, RecordsCarryTheirPathsAndState) {
    TStartMenuItem file = MakeStartMenuItem(L"C:\\P\\Accessories\\", L"Accessories\\", L"Paint.lnk", false);
    EXPECT_EQ(TItemType::File, file.ItemType);
    EXPECT_EQ(TItemState::Valid, file.ItemState);
    EXPECT_EQ(L"C:\\P\\Accessories\\Paint.lnk", file.AbsolutePath);
    EXPECT_EQ(L"Accessories\\Paint.lnk", file.RelativePath);
    TStartMenuItem folder = MakeStartMenuItem(L"C:\\P\\Accessories\\", L"Accessories\\", L"System Tools", true);
    EXPECT_EQ(TItemType::Folder, folder.ItemType);
    // A folder record starts out Invalid and its relative path gains a trailing backslash. A file
    // record starts out Valid.
    EXPECT_EQ(TItemState::Invalid, folder.ItemState);
    EXPECT_EQ(L"Accessories\\System Tools\\", folder.RelativePath);
    EXPECT_EQ(0, folder.IconIndex);
}

// The names come from this test program's strings, in a copy below the Program Files folder
// (names come only from modules below it or the Windows folder).
TEST(FolderContentTest, LocalizedNamesComeFromDesktopIni) {
    TScratchStartMenu menu;
    testsupport::TModuleCopies strings(programstest::ModulePath());
    const std::wstring module = strings.InProgramFiles();
    ASSERT_FALSE(module.empty());
    struct FolderCase {
        const wchar_t* folder;
        std::wstring value;
        std::wstring expected;
    };
    const FolderCase folders[] = {
        {L"Indirect", L"@" + module + L",-101", L"Zubehör Programme"},
        {L"Plain", L"Just Written", L"Just Written"},
        {L"NoNumber", L"@shell32.dll", L""},
        {L"MissingModule", L"@nosuch.dll,-5", L""},
    };
    for (const FolderCase& c : folders) {
        std::wstring folder = menu.Folder(menu.User + c.folder);
        programstest::WriteDesktopIni(folder, L"[.ShellClassInfo]\r\nLocalizedResourceName=" + c.value + L"\r\n");
        const DWORD attributes = ::GetFileAttributesW(folder.c_str());
        TDesktopIniCache cache = TDesktopIniCache::ForFolder(menu.User);
        EXPECT_EQ(c.expected, GetLocalizedName(menu.User + c.folder, attributes, cache)) << c.folder;
        std::wstring shown = StartMenuDisplayName(menu.User + c.folder, attributes, cache);
        // An empty localized name makes the display name fall back to the folder's own name.
        EXPECT_EQ(c.expected.empty() ? std::wstring(c.folder) : c.expected, shown);
    }
    // A cache built from INVALID_FILE_ATTRIBUTES gives no name, even for a folder that is marked
    // system.
    TDesktopIniCache none(INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(
        L"",
        GetLocalizedName(menu.Folder(menu.User + L"Bare"), FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_SYSTEM, none));

    std::wstring tools = menu.Folder(menu.User + L"Tools");
    programstest::WriteDesktopIni(tools,
                                  L"[LocalizedFileNames]\r\nNotepad.lnk=@" + module + L",-102\r\nPaint.lnk=Malen\r\n");
    TDesktopIniCache cache = TDesktopIniCache::ForFolder(tools);
    EXPECT_EQ(L"Editor", GetLocalizedName(tools + L"Notepad.lnk", FILE_ATTRIBUTE_ARCHIVE, cache));
    EXPECT_EQ(tools + L"desktop.ini", cache.File());
    // Keys without regard to case.
    EXPECT_EQ(L"Malen", GetLocalizedName(tools + L"paint.LNK", FILE_ATTRIBUTE_ARCHIVE, cache));
    EXPECT_EQ(L"", GetLocalizedName(tools + L"Other.lnk", FILE_ATTRIBUTE_ARCHIVE, cache));
    // With no entry, the display name is the file name without its extension.
    EXPECT_EQ(L"Other", StartMenuDisplayName(tools + L"Other.lnk", FILE_ATTRIBUTE_ARCHIVE, cache));
    EXPECT_EQ(L"Editor", GetLocalizedFileName(tools + L"Notepad.lnk"));
    // The user folder itself holds no entry for this file.
    EXPECT_EQ(L"", GetLocalizedFileName(menu.User + L"Notepad.lnk"));

    // A damaged desktop.ini, in a marked folder so that it is read, gives no names and no trouble.
    std::wstring broken = menu.Folder(menu.User + L"Broken");
    const char garbage[] = "\xFF\xFE[Loc\x00\x01\x02\xFF=\r\n\r\n===";
    programstest::WriteBytes(broken + L"desktop.ini", garbage, sizeof(garbage) - 1);
    ::SetFileAttributesW(broken.c_str(), FILE_ATTRIBUTE_SYSTEM);
    TDesktopIniCache brokenCache = TDesktopIniCache::ForFolder(broken);
    // The folder is marked system, so the file is read, yet both lookups still give empty names.
    ASSERT_TRUE(brokenCache.Honoured());
    EXPECT_EQ(L"", GetLocalizedName(broken + L"X.lnk", FILE_ATTRIBUTE_ARCHIVE, brokenCache));
    EXPECT_EQ(L"", GetLocalizedName(menu.User + L"Broken", ::GetFileAttributesW(broken.c_str()), brokenCache));
}

// As the shell reads them: a folder's desktop.ini names the folder and its files only while the
// folder is marked read-only or system. The marks are the ones its listing gave; Wine keeps no
// read-only mark on a folder, so that one is given as a listing on Windows would give it.
TEST(FolderContentTest, ADesktopIniCountsOnlyInAFolderMarkedReadOnlyOrSystem) {
    TScratchStartMenu menu;
    const std::wstring tools = menu.Folder(menu.User + L"Tools");
    programstest::WriteDesktopIni(
        tools, L"[.ShellClassInfo]\r\nLocalizedResourceName=Werkzeuge\r\n[LocalizedFileNames]\r\nPaint.lnk=Malen\r\n",
        false);
    const DWORD unmarked = ::GetFileAttributesW(tools.c_str());
    // The helper was asked to leave the folder unmarked, and this checks that it did.
    ASSERT_EQ(0u, unmarked & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM));
    struct TCase {
        DWORD Attributes;
        bool Named;
    } cases[] = {
        {unmarked, false},
        {unmarked | FILE_ATTRIBUTE_READONLY, true},
        {unmarked | FILE_ATTRIBUTE_SYSTEM, true},
        {unmarked | FILE_ATTRIBUTE_HIDDEN, false},
    };
    for (const TCase& c : cases) {
        TDesktopIniCache cache(c.Attributes);
        EXPECT_EQ(c.Named ? L"Werkzeuge" : L"", GetLocalizedName(menu.User + L"Tools", c.Attributes, cache))
            << std::hex << c.Attributes;
        EXPECT_EQ(c.Named ? L"Malen" : L"", GetLocalizedName(tools + L"Paint.lnk", FILE_ATTRIBUTE_ARCHIVE, cache))
            << std::hex << c.Attributes;
    }
    // Read from the folder itself, as for a listing's root and the recent programs.
    EXPECT_FALSE(TDesktopIniCache::ForFolder(tools).Honoured());
    EXPECT_EQ(L"", GetLocalizedFileName(tools + L"Paint.lnk"));
    ASSERT_TRUE(::SetFileAttributesW(tools.c_str(), FILE_ATTRIBUTE_SYSTEM));
    EXPECT_TRUE(TDesktopIniCache::ForFolder(tools).Honoured());
    EXPECT_EQ(L"Malen", GetLocalizedFileName(tools + L"Paint.lnk"));
}

TEST(FolderContentTest, RowOrderIsFilesFirstInLogicalOrderWhenSortedDescending) {
    std::vector<TStartMenuItem> items;
    for (auto [folder, name] :
         {std::pair{true, L"Accessories"}, std::pair{false, L"Zune"}, std::pair{true, L"10 Tools"},
          std::pair{false, L"alpha"}, std::pair{true, L"9 Tools"}}) {
        TStartMenuItem item;
        item.ItemType = folder ? TItemType::Folder : TItemType::File;
        item.DisplayName = name;
        items.push_back(item);
    }
    std::stable_sort(items.begin(), items.end(), [](const TStartMenuItem& a, const TStartMenuItem& b) {
        // Negating the comparison reverses its order. The expected result puts files before
        // folders, compares names without case ("alpha" before "Zune"), and compares numbers by
        // value ("9 Tools" before "10 Tools").
        return -CompareStartMenuItems(&a, &b) < 0;
    });
    std::vector<std::wstring> names;
    for (const auto& item : items) names.push_back(item.DisplayName);
    EXPECT_EQ((std::vector<std::wstring>{L"alpha", L"Zune", L"9 Tools", L"10 Tools", L"Accessories"}), names);
    // A null item compares equal to any item.
    EXPECT_EQ(0, CompareStartMenuItems(nullptr, &items[0]));
}

} // namespace
