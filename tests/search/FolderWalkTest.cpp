// The folder walk on a scratch tree: what matches (file names, localized names of shortcuts and
// folders, which count only from marked folders and trusted modules), captions, depth, the folder
// flag, and the walk not following a link back into the tree; and the real folders of a Wine
// prefix for "note".
#include "search/FolderWalk.h"
#include "search/SearchCoordinator.h"
#include "settings/Settings.h"
#include "sysutil/TextUtils.h"
#include "ui/Application.h"

#include <gtest/gtest.h>

#include "support/ModuleCopies.h"
#include "support/ScratchFiles.h"

#include "UniqueHandle.h"

#include <map>
#include <string>

using namespace qmo;

namespace {

struct TFound {
    std::wstring Caption;
    bool Folder;
};

class FolderWalkTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!Settings) InitializeProcessSettings();
    }
    void SetUp() override {
        root = testsupport::FreshScratchFolder(L"qmo-search-disk");
        ASSERT_FALSE(root.empty());
        testsupport::WriteTextFile(root + L"notepad.exe");
        testsupport::WriteTextFile(root + L"Other.txt");
        ::CreateDirectoryW((root + L"Sub").c_str(), nullptr);
        testsupport::WriteTextFile(root + L"Sub\\notes.txt");
        ::CreateDirectoryW((root + L"Notebook Tools").c_str(), nullptr);
        ::CreateDirectoryW((root + L"Docs").c_str(), nullptr);
        testsupport::WriteTextFile(root + L"Docs\\desktop.ini",
                                   L"\xFEFF[.ShellClassInfo]\r\nLocalizedResourceName=Notizen 1.0\r\n");
        testsupport::WriteTextFile(root + L"App.lnk");
        testsupport::WriteTextFile(root + L"Plain.lnk");
        testsupport::WriteTextFile(root + L"desktop.ini", L"\xFEFF[LocalizedFileNames]\r\nApp.lnk=Note Taker\r\n");
        testsupport::WriteTextFile(root + L"\u00c4pfel.txt");
        // Marked as setup programs mark them, or their desktop.ini files name nothing: system,
        // since Wine keeps no read-only mark on a folder.
        Mark(root + L"Docs", true);
        Mark(root, true);
    }
    static void Mark(const std::wstring& folder, bool marked) {
        ASSERT_TRUE(::SetFileAttributesW(folder.c_str(), marked ? FILE_ATTRIBUTE_SYSTEM : FILE_ATTRIBUTE_NORMAL));
    }
    void TearDown() override { testsupport::DeleteTree(root); }

    std::map<std::wstring, TFound> Search(const std::wstring& text, bool wholeTree = true) {
        TSearchCoordinator coordinator(nullptr); // never given a query: it only collects
        TFolderWalk walk(text, &coordinator);
        walk.SearchFolder(root, TResultSource::Other, wholeTree);
        std::map<std::wstring, TFound> found;
        TFileList& list = coordinator.ResultList();
        for (int i = 0; i < list.Count(); ++i)
            found[list.Item(i)->Path.substr(root.size())] = {list.Item(i)->Caption, list.Item(i)->IsFolder};
        return found;
    }

    std::wstring root;
};

TEST_F(FolderWalkTest, MatchesFileNamesAndLocalizedNamesWithCaptionsAndFolderFlags) {
    auto found = Search(L"not");
    ASSERT_EQ(5u, found.size());
    EXPECT_EQ(L"notepad", found[L"notepad.exe"].Caption);
    EXPECT_EQ(L"notes", found[L"Sub\\notes.txt"].Caption);
    EXPECT_EQ(L"Notebook Tools", found[L"Notebook Tools"].Caption);
    EXPECT_TRUE(found[L"Notebook Tools"].Folder);
    EXPECT_EQ(L"Note Taker", found[L"App.lnk"].Caption); // the shortcut's localized name
    EXPECT_EQ(L"Notizen 1", found[L"Docs"].Caption); // the folder's, cut at its last full stop
    EXPECT_TRUE(found[L"Docs"].Folder);
    EXPECT_FALSE(found[L"notepad.exe"].Folder);
}

// As the shell reads them: a desktop.ini names a folder and its shortcuts only while the folder is
// marked read-only or system.
TEST_F(FolderWalkTest, ADesktopIniCountsOnlyInAMarkedFolder) {
    Mark(root + L"Docs", false);
    Mark(root, false);
    auto found = Search(L"not");
    EXPECT_EQ(3u, found.size());
    EXPECT_EQ(0u, found.count(L"App.lnk"));
    EXPECT_EQ(0u, found.count(L"Docs"));
    EXPECT_EQ(L"App", Search(L"app")[L"App.lnk"].Caption);
    EXPECT_EQ(L"Docs", Search(L"docs")[L"Docs"].Caption);

    Mark(root + L"Docs", true); // the folder's own name, its parent still unmarked
    found = Search(L"not");
    EXPECT_EQ(L"Notizen 1", found[L"Docs"].Caption);
    EXPECT_EQ(0u, found.count(L"App.lnk"));
}

// An "@module,-id" name comes only from a module below the Windows or Program Files folders. The
// modules named elsewhere hold the string and load; only their place keeps them closed, and the
// entries match on their own names.
TEST_F(FolderWalkTest, LocalizedNamesComeFromTrustedModulesOnly) {
    wchar_t self[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    testsupport::TModuleCopies strings(self);
    const std::wstring& share = strings.OnShare();
    if (share.empty()) GTEST_SKIP() << "no Wine prefix to serve \\\\127.0.0.1";
    ASSERT_FALSE(strings.InProgramFilesX86().empty());
    ASSERT_FALSE(strings.Outside().empty());
    for (const wchar_t* name : {L"Trusted.lnk", L"Shared.lnk", L"Outside.lnk", L"Relative.lnk"})
        testsupport::WriteTextFile(root + name);
    testsupport::WriteTextFile(root + L"desktop.ini",
                               L"\xFEFF[LocalizedFileNames]\r\nTrusted.lnk=@" + strings.InProgramFilesX86() +
                                   L",-101\r\nShared.lnk=@" + share + L",-101\r\nOutside.lnk=@" + strings.Outside() +
                                   L",-101\r\nRelative.lnk=@" + strings.Name() + L",-101\r\n");
    ::CreateDirectoryW((root + L"Shared Folder").c_str(), nullptr);
    testsupport::WriteTextFile(root + L"Shared Folder\\desktop.ini",
                               L"\xFEFF[.ShellClassInfo]\r\nLocalizedResourceName=@" + share + L",-101\r\n");
    Mark(root + L"Shared Folder", true);

    auto found = Search(L"module note");
    ASSERT_EQ(1u, found.size());
    EXPECT_EQ(L"Module Note", found[L"Trusted.lnk"].Caption);
    for (const wchar_t* name : {L"Shared", L"Outside", L"Relative"}) {
        found = Search(LowerAsciiLetters(name));
        EXPECT_EQ(name, found[std::wstring(name) + L".lnk"].Caption);
    }
    EXPECT_EQ(L"Shared Folder", Search(L"shared folder")[L"Shared Folder"].Caption);
}

TEST_F(FolderWalkTest, TopLevelOnlyLeavesSubfoldersOut) {
    auto found = Search(L"not", false);
    EXPECT_EQ(0u, found.count(L"Sub\\notes.txt"));
    EXPECT_EQ(1u, found.count(L"notepad.exe"));
}

TEST_F(FolderWalkTest, ShortcutsWithoutLocalizedNameMatchOnTheirFileNameWithExtension) {
    auto found = Search(L"lnk");
    ASSERT_EQ(1u, found.size());
    EXPECT_EQ(L"Plain", found[L"Plain.lnk"].Caption);
    EXPECT_TRUE(Search(L"app").empty()); // the localized name replaces the file name
}

TEST_F(FolderWalkTest, NonAsciiCapitalsMatchOnlyInTheSameCase) {
    EXPECT_EQ(1u, Search(L"\u00c4pf").size());
    EXPECT_TRUE(Search(L"\u00e4pf").empty());
}

TEST_F(FolderWalkTest, DoesNotFollowALinkBackIntoTheTree) {
    const std::wstring link = root + L"Sub\\Loop";
    if (!::CreateSymbolicLinkW(link.c_str(), root.c_str(), SYMBOLIC_LINK_FLAG_DIRECTORY | 0x2 /* unprivileged */))
        GTEST_SKIP() << "no directory links here: " << ::GetLastError();
    auto found = Search(L"notepad");
    EXPECT_EQ(1u, found.size()); // the link itself does not match; the tree is walked once
    EXPECT_EQ(1u, found.count(L"notepad.exe"));
}

TEST_F(FolderWalkTest, TerminatedWalkReportsNothing) {
    TSearchCoordinator coordinator(nullptr);
    TFolderWalk walk(L"not", &coordinator);
    walk.Terminate();
    walk.SearchFolder(root, TResultSource::Other, true);
    EXPECT_EQ(0, coordinator.ResultList().Count());
}

TEST_F(FolderWalkTest, NoteFindsNotepadInTheWindowsAndSystemFolders) {
    TSearchCoordinator coordinator(nullptr);
    {
        auto walk = TThread::StartNew<TFolderWalk>(L"note", &coordinator);
        walk->WaitFor();
    }
    TFileList& list = coordinator.ResultList();
    int index = 0;
    const std::wstring windowsNotepad = Settings->WindowsFolder + L"notepad.exe";
    ASSERT_TRUE(list.FindByPath(windowsNotepad, index)) << windowsNotepad;
    EXPECT_EQ(L"notepad", list.Item(index)->Caption);
    bool inSystem = list.FindByPath(Settings->NativeSystemFolder + L"notepad.exe", index) ||
        list.FindByPath(Settings->SystemFolder32 + L"notepad.exe", index);
    EXPECT_TRUE(inSystem);
}

} // namespace
