/*
 * Tests the All Programs tree, which merges the user and all-users Programs folders of a scratch
 * Start menu into one virtual tree. Both top levels are listed either directly through
 * LoadFolderLevel or by TLoadFolderContentThr threads, where the user loader starts the all-users
 * loader when it ends. A folder's children are listed only when it is first opened. Names can come
 * from desktop.ini files, and the events bound to the tree handle clicks, keys, the cursor and the
 * context menu. Each test gets a shown host window with a 252 by 420 tree whose rows are 22 pixels
 * high.
 */
#include "settings/MRUList.h"
#include "startmenu/FolderContent.h"
#include "shell/IconCache.h"
#include "startmenu/LoadFolderContentThr.h"
#include "startmenu/ProgramsTree.h"
#include "ui/Application.h"
#include "ui/Form.h"

#include <gtest/gtest.h>

#include "ProgramsFixture.h"
#include "UITestUtil.h"

#include <shellapi.h>

#include <memory>
#include <set>
#include <vector>

using namespace qmo;

namespace {

using programstest::TScratchStartMenu;

// Parent window for the tree; its handle is destroyed in its own destructor.
class THost : public TForm {
public:
    THost() : TForm(L"TQuilmoProgramsHost") {}
    ~THost() override { DestroyHandle(); }
};

class ProgramsTreeTest : public ::testing::Test {
protected:
    void SetUp() override {
        Application.Initialize();
        host.SetBounds(50, 50, 300, 500);
        host.Show();
        ASSERT_TRUE(tree.CreateIn(host.Handle(), 0, 0, 252, 420));
        tree.SetDefaultNodeHeight(22);
        // The user folder: two files, folders (one also in the all-users folder, in another case).
        menu.Shortcut(menu.User + L"Zune.lnk");
        menu.Shortcut(menu.User + L"alpha.lnk");
        menu.Folder(menu.User + L"Accessories");
        menu.Shortcut(menu.User + L"Accessories\\Paint.lnk");
        menu.Shortcut(menu.User + L"Accessories\\Notepad.lnk");
        menu.Folder(menu.User + L"10 Tools");
        menu.Folder(menu.User + L"Tools 1.5");
        menu.Shortcut(menu.User + L"Tools 1.5\\Only.lnk");
        // The all-users folder: duplicates in other letter cases, its own entries, hidden ones.
        menu.Shortcut(menu.Common + L"ALPHA.lnk");
        menu.Shortcut(menu.Common + L"Common.lnk");
        menu.Folder(menu.Common + L"9 Tools");
        menu.Folder(menu.Common + L"accessories");
        menu.Shortcut(menu.Common + L"accessories\\NOTEPAD.lnk");
        menu.Shortcut(menu.Common + L"accessories\\Calculator.lnk");
        // The all-users Accessories folder gets a desktop.ini, so Calculator.lnk is shown as
        // "Rechner".
        programstest::WriteDesktopIni(menu.Common + L"accessories\\",
                                      L"[LocalizedFileNames]\r\nCalculator.lnk=Rechner\r\n");
        menu.Shortcut(menu.Common + L"Secret.lnk");
        // Hidden and system entries are left out of every listing, so neither Secret nor
        // SystemFolder appears in kTopLevel.
        menu.Hide(menu.Common + L"Secret.lnk", FILE_ATTRIBUTE_HIDDEN);
        menu.Folder(menu.Common + L"SystemFolder");
        menu.Hide(menu.Common + L"SystemFolder", FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_SYSTEM);
    }
    void TearDown() override {
        TIconCache::Shutdown();
        tree.DestroyHandle();
        host.DestroyHandle();
        Application.Shutdown();
    }

    static const TStartMenuItem& Item(PVirtualNode node) {
        return *TVirtualDrawTree::GetNodeData<TStartMenuItem>(node);
    }
    static std::vector<std::wstring> Names(PVirtualNode first) {
        std::vector<std::wstring> names;
        for (PVirtualNode n = first; n; n = TVirtualDrawTree::NextSibling(n)) names.push_back(Item(n).DisplayName);
        return names;
    }
    PVirtualNode Find(PVirtualNode first, const std::wstring& name) {
        for (PVirtualNode n = first; n; n = TVirtualDrawTree::NextSibling(n))
            if (Item(n).DisplayName == name) return n;
        return nullptr;
    }
    // Files come before folders. Each group is sorted without regard to letter case, and numbers
    // compare by value, so "9 Tools" sorts before "10 Tools". Display names drop the part after
    // the last dot: "alpha.lnk" becomes "alpha" and "Tools 1.5" becomes "Tools 1". ALPHA.lnk and
    // accessories are duplicates of user entries and appear only once.
    const std::vector<std::wstring> kTopLevel{L"alpha",    L"Common",      L"Zune",   L"9 Tools",
                                              L"10 Tools", L"Accessories", L"Tools 1"};

    qmo::TComInit com;
    TScratchStartMenu menu;
    THost host;
    TVirtualDrawTree tree;
};

TEST_F(ProgramsTreeTest, TopLevelMergesBothFoldersOnceInOrder) {
    TProgramsTree programs(tree, menu.User, menu.Common);
    programs.LoadFolderLevel(L"", false, nullptr);
    programs.LoadFolderLevel(L"", true, nullptr);
    EXPECT_EQ(kTopLevel, Names(tree.GetFirst()));
    const TStartMenuItem& alpha = Item(Find(tree.GetFirst(), L"alpha"));
    EXPECT_EQ(menu.User + L"alpha.lnk", alpha.AbsolutePath); // the user's copy wins
    const TStartMenuItem& accessories = Item(Find(tree.GetFirst(), L"Accessories"));
    EXPECT_EQ(TItemType::Folder, accessories.ItemType);
    // A folder stays Invalid until LoadChildren lists it.
    EXPECT_EQ(TItemState::Invalid, accessories.ItemState);
    EXPECT_EQ(L"Accessories\\", accessories.RelativePath);
    // AbsolutePath has no trailing backslash, while RelativePath has one.
    EXPECT_EQ(menu.User + L"Accessories", accessories.AbsolutePath);
    // The lookup ignores letter case.
    EXPECT_TRUE(programs.HasTopLevel(L"ACCESSORIES\\"));
}

TEST_F(ProgramsTreeTest, AFolderIsLoadedFromBothFoldersOnceWhenFirstOpened) {
    TProgramsTree programs(tree, menu.User, menu.Common);
    programs.LoadFolderLevel(L"", false, nullptr);
    programs.LoadFolderLevel(L"", true, nullptr);
    PVirtualNode accessories = Find(tree.GetFirst(), L"Accessories");
    // Both Accessories folders are merged. The user's Notepad wins over NOTEPAD, and Calculator
    // sorts by its display name "Rechner", which puts it after Paint.
    programs.LoadChildren(accessories);
    EXPECT_EQ(TItemState::Valid, Item(accessories).ItemState);
    EXPECT_EQ((std::vector<std::wstring>{L"Notepad", L"Paint", L"Rechner"}),
              Names(TVirtualDrawTree::FirstChild(accessories)));
    EXPECT_EQ(menu.User + L"Accessories\\Notepad.lnk", Item(TVirtualDrawTree::FirstChild(accessories)).AbsolutePath);
    EXPECT_EQ(L"Accessories\\Notepad.lnk", Item(TVirtualDrawTree::FirstChild(accessories)).RelativePath);

    // Not listed again: later additions stay unseen while the tree lives.
    menu.Shortcut(menu.User + L"Accessories\\Later.lnk");
    // Accessories is already Valid, so this call does not list the folder again, and Later.lnk
    // never appears.
    programs.LoadChildren(accessories);
    EXPECT_EQ(3u, tree.ChildCount(accessories));

    // A folder only one side has, or an empty one, still becomes loaded.
    PVirtualNode nine = Find(tree.GetFirst(), L"9 Tools");
    programs.LoadChildren(nine);
    EXPECT_EQ(TItemState::Valid, Item(nine).ItemState);
    EXPECT_EQ(0u, tree.ChildCount(nine));
}

TEST_F(ProgramsTreeTest, RightKeyLoadsAndExpandsThroughTheKeyHook) {
    TProgramsTree programs(tree, menu.User, menu.Common);
    programs.LoadFolderLevel(L"", false, nullptr);
    programs.LoadFolderLevel(L"", true, nullptr);
    // How the window wires its key hook: Right loads first, the tree's own handling follows.
    tree.OnKeyAction = [&](WORD& key, TShiftState, bool&) {
        if (key == VK_RIGHT) programs.LoadChildren(tree.FocusedNode());
    };
    tree.SetFocusedNode(Find(tree.GetFirst(), L"Tools 1"));
    ::SendMessageW(tree.Handle(), WM_KEYDOWN, VK_RIGHT, 1);
    EXPECT_TRUE(tree.Expanded(tree.FocusedNode()));
    ::SendMessageW(tree.Handle(), WM_KEYDOWN, VK_RIGHT, 1);
    EXPECT_EQ(L"Only", Item(tree.FocusedNode()).DisplayName);
}

TEST_F(ProgramsTreeTest, LoadersRunOneAfterTheOtherAndDrawnRowsGetTheirIcons) {
    TProgramsTree programs(tree, menu.User, menu.Common);
    programs.BindTreeEvents();
    int completions = 0;
    programs.OnTopLevelLoaded = [&] { ++completions; };
    std::unique_ptr<TLoadFolderContentThr> commonLoader;
    // The user loader hands the all-users loader out through commonLoader, which is why both waits
    // are needed before the rows are checked.
    auto userLoader = TThread::StartNew<TLoadFolderContentThr>(programs, false, &commonLoader);
    ASSERT_EQ(WAIT_OBJECT_0, userLoader->WaitFor(20000));
    ASSERT_NE(nullptr, commonLoader); // started by the user loader at its end
    ASSERT_EQ(WAIT_OBJECT_0, commonLoader->WaitFor(20000));
    EXPECT_EQ(kTopLevel, Names(tree.GetFirst()));
    // OnTopLevelLoaded fires once for the two loaders together, not once per loader.
    EXPECT_EQ(1, completions);

    // Drawing asks the icon cache: folders keep the folder icon, shortcuts get their target's.
    ::RedrawWindow(tree.Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    TIconCache& icons = TIconCache::Instance();
    EXPECT_TRUE(uitest::PumpUntil([&] { return icons.PendingCount() == 0; }, 10000));
    ::RedrawWindow(tree.Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    EXPECT_EQ(TIconCache::kFolderIndex, Item(Find(tree.GetFirst(), L"Accessories")).IconIndex);
    EXPECT_GT(Item(Find(tree.GetFirst(), L"Zune")).IconIndex, TIconCache::kFolderIndex);
    // The shortcut's write time is expected to be recorded along with its icon.
    EXPECT_NE(0u, Item(Find(tree.GetFirst(), L"Zune")).WriteTime);
}

// What a desktop.ini names counts only while its folder is marked read-only or system, and an
// "@module,-id" name comes only from a module below the Windows or Program Files folders. The
// modules named elsewhere hold the string and load; only their place keeps them closed.
TEST_F(ProgramsTreeTest, TheLoaderTakesNamesFromMarkedFoldersAndTrustedModulesOnly) {
    // Copies of this test program are placed below the Windows and Program Files folders, outside
    // both, and on a network share. The test is skipped when no share can be served.
    testsupport::TModuleCopies strings(programstest::ModulePath());
    const std::wstring& share = strings.OnShare();
    if (share.empty()) GTEST_SKIP() << "no Wine prefix to serve \\\\127.0.0.1";
    ASSERT_FALSE(strings.InWindows().empty());
    ASSERT_FALSE(strings.Outside().empty());
    ASSERT_FALSE(strings.InProgramFiles().empty());
    // The Trusted entry names its module through the unexpanded %ProgramFiles% form, with the
    // process id in the folder name. The test expects this to resolve to the Program Files copy.
    const std::wstring inProgramFiles =
        L"%ProgramFiles%\\Qmo Test " + std::to_wstring(::GetCurrentProcessId()) + L"\\" + strings.Name();
    for (const wchar_t* name : {L"Trusted", L"Windows", L"Share", L"Outside", L"Relative"})
        menu.Shortcut(menu.User + name + L".lnk");
    programstest::WriteDesktopIni(
        menu.User,
        L"[LocalizedFileNames]\r\nTrusted.lnk=@" + inProgramFiles + L",-102\r\nWindows.lnk=@" + strings.InWindows() +
            L",-101\r\nShare.lnk=@" + share + L",-102\r\nOutside.lnk=@" + strings.Outside() +
            L",-102\r\nRelative.lnk=@" + strings.Name() + L",-102\r\nZune.lnk=Plain Name\r\n");
    // A subfolder that names itself, but is not marked (a marked one would not be listed).
    programstest::WriteDesktopIni(menu.User + L"10 Tools\\",
                                  L"[.ShellClassInfo]\r\nLocalizedResourceName=Zehn Werkzeuge\r\n", false);
    // Each load clears the tree and uses a fresh TProgramsTree. It then waits for the user loader,
    // and for the all-users loader when one was started.
    const auto load = [&] {
        tree.Clear();
        TProgramsTree programs(tree, menu.User, menu.Common);
        std::unique_ptr<TLoadFolderContentThr> commonLoader;
        auto userLoader = TThread::StartNew<TLoadFolderContentThr>(programs, false, &commonLoader);
        EXPECT_EQ(WAIT_OBJECT_0, userLoader->WaitFor(20000));
        if (commonLoader) {
            EXPECT_EQ(WAIT_OBJECT_0, commonLoader->WaitFor(20000));
        }
        const std::vector<std::wstring> names = Names(tree.GetFirst());
        return std::set<std::wstring>(names.begin(), names.end());
    };
    // While the user folder keeps its system mark, Trusted shows as "Editor" and Windows as
    // "Zubehör Programme". Zune shows its plain name. Share, Outside and Relative keep their file
    // names. "10 Tools" stays as it is because its own folder is unmarked.
    const std::set<std::wstring> marked = load();
    for (const wchar_t* name :
         {L"Editor", L"Zubeh\u00f6r Programme", L"Share", L"Outside", L"Relative", L"Plain Name", L"10 Tools"})
        EXPECT_EQ(1u, marked.count(name)) << testing::PrintToString(std::wstring(name));

    // Without the mark, every desktop.ini name is ignored and each entry falls back to its file
    // name.
    ASSERT_TRUE(::SetFileAttributesW(menu.User.c_str(), FILE_ATTRIBUTE_NORMAL));
    const std::set<std::wstring> unmarked = load();
    for (const wchar_t* name : {L"Trusted", L"Windows", L"Share", L"Outside", L"Relative", L"Zune", L"10 Tools"})
        EXPECT_EQ(1u, unmarked.count(name)) << testing::PrintToString(std::wstring(name));
}

TEST_F(ProgramsTreeTest, AStoppedUserLoaderNeverStartsTheAllUsersLoader) {
    TProgramsTree programs(tree, menu.User, menu.Common);
    std::unique_ptr<TLoadFolderContentThr> commonLoader;
    auto userLoader = std::make_unique<TLoadFolderContentThr>(programs, false, &commonLoader);
    // Terminate before Start: the loader ends without listing anything and leaves commonLoader
    // null.
    userLoader->Terminate();
    userLoader->Start();
    ASSERT_EQ(WAIT_OBJECT_0, userLoader->WaitFor(10000));
    EXPECT_EQ(nullptr, commonLoader);
    EXPECT_EQ(0u, tree.RootNodeCount());
}

TEST_F(ProgramsTreeTest, MissingProgramsFoldersListNothing) {
    // A user folder that does not exist and an empty all-users path both list nothing, and neither
    // call fails.
    TProgramsTree programs(tree, menu.Root + L"Nope\\", L"");
    programs.LoadFolderLevel(L"", false, nullptr);
    programs.LoadFolderLevel(L"", true, nullptr);
    EXPECT_EQ(0u, tree.RootNodeCount());
}

} // namespace

namespace {

TEST_F(ProgramsTreeTest, BoundEventsOpenFoldersCountFilesAndPickTheCursor) {
    // A file the shell has no program for, so starting it fails quietly.
    std::wstring doc = menu.User + L"Readme.qmotest";
    // The extension ".qmotest" is dropped from the display name, so this file shows as the row
    // "Readme".
    programstest::WriteBytes(doc, "x", 1);
    std::wstring mruFile = menu.Root + L"mru.dat";
    programstest::WriteBytes(mruFile, "", 0);
    TMRUList list(mruFile);
    TProgramsTree programs(tree, menu.User, menu.Common);
    programs.MRUList = &list;
    int closes = 0;
    programs.CloseMenu = [&] { ++closes; };
    std::wstring menuPath;
    programs.ShowContextMenu = [&](const std::wstring& path, HWND, POINT) { menuPath = path; };
    programs.BindTreeEvents();
    programs.LoadFolderLevel(L"", false, nullptr);
    programs.LoadFolderLevel(L"", true, nullptr);

    auto centre = [&](PVirtualNode node) {
        RECT r = tree.GetDisplayRect(node);
        // The point is 50 pixels in, at the vertical middle of the node's row.
        return MAKELPARAM(50, (r.top + r.bottom) / 2);
    };
    auto click = [&](PVirtualNode node) {
        ::SendMessageW(tree.Handle(), WM_LBUTTONDOWN, MK_LBUTTON, centre(node));
        ::SendMessageW(tree.Handle(), WM_LBUTTONUP, 0, centre(node));
    };
    PVirtualNode accessories = Find(tree.GetFirst(), L"Accessories");
    // The first click lists the folder and expands it; the second collapses it. Neither click
    // closes the menu.
    click(accessories);
    EXPECT_TRUE(tree.Expanded(accessories));
    EXPECT_EQ(3u, tree.ChildCount(accessories));
    click(accessories);
    EXPECT_FALSE(tree.Expanded(accessories));
    EXPECT_EQ(0, closes);

    PVirtualNode readme = Find(tree.GetFirst(), L"Readme");
    ASSERT_NE(nullptr, readme);
    // Clicking a file closes the menu once and records the file in the recent-programs list, even
    // though starting it fails.
    click(readme);
    EXPECT_EQ(1, closes);
    ASSERT_EQ(1, list.Count());
    EXPECT_EQ(doc, list.PathAt(0));
    // Cleared so the list counts as unchanged from here on.
    list.Modified = false;

    ::SendMessageW(tree.Handle(), WM_KEYDOWN, VK_ESCAPE, 1);
    // Escape closes the menu a second time.
    EXPECT_EQ(2, closes);

    auto cursorOver = [&](PVirtualNode node) {
        ::SendMessageW(tree.Handle(), WM_MOUSEMOVE, 0, centre(node));
        ::SendMessageW(tree.Handle(), WM_SETCURSOR, reinterpret_cast<WPARAM>(tree.Handle()),
                       MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
        return ::GetCursor();
    };
    // The cursor is a hand over a file row and an arrow over a folder row.
    EXPECT_EQ(::LoadCursorW(nullptr, IDC_HAND), cursorOver(readme));
    EXPECT_EQ(::LoadCursorW(nullptr, IDC_ARROW), cursorOver(accessories));

    // With 22-pixel rows, y = 5 falls in the first row, "alpha", so the menu is asked for alpha's
    // absolute path.
    POINT screen{50, 5};
    ::ClientToScreen(tree.Handle(), &screen);
    ::SendMessageW(tree.Handle(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(tree.Handle()),
                   MAKELPARAM(screen.x, screen.y));
    EXPECT_EQ(Item(tree.GetFirst()).AbsolutePath, menuPath);
}

} // namespace
