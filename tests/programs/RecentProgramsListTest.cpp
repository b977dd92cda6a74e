#include "startmenu/RecentProgramsList.h"
#include "ui/Application.h"

#include <gtest/gtest.h>

#include "ProgramsFixture.h"
#include "UITestUtil.h"

#include <shellapi.h>

#include <memory>
#include <string>
#include <vector>

using namespace qmo;

namespace {

using programstest::TScratchStartMenu;

class RecentProgramsListTest : public ::testing::Test {
protected:
    void SetUp() override { Application.Initialize(); }
    void TearDown() override { Application.Shutdown(); }

    // A list file of `paths` with falling counts, loaded into a list.
    std::unique_ptr<TMRUList> MakeList(const std::vector<std::wstring>& paths) {
        std::string text;
        int count = 100;
        for (const auto& path : paths) {
            char narrow[MAX_PATH * 2] = {};
            ::WideCharToMultiByte(CP_ACP, 0, path.c_str(), -1, narrow, sizeof(narrow), nullptr, nullptr);
            text += std::string(narrow) + ">" + std::to_string(count--) + "\r\n";
        }
        std::wstring file = menu.Root + L"mru.dat";
        programstest::WriteBytes(file, text.data(), text.size());
        return std::make_unique<TMRUList>(file);
    }
    static std::vector<std::wstring> Captions(TVirtualDrawTree& tree) {
        std::vector<std::wstring> captions;
        for (PVirtualNode n = tree.GetFirst(); n; n = TVirtualDrawTree::NextSibling(n))
            captions.push_back(TVirtualDrawTree::GetNodeData<TMRUMenuItem>(n)->Caption);
        return captions;
    }

    // The window the lists are made in, as the start menu's left panel is.
    HWND Host() {
        if (!FHost.HandleAllocated()) {
            FHost.SetBounds(40, 40, 300, 500);
            (void)FHost.CreateHandle();
        }
        return FHost.Handle();
    }

    class THost : public TForm {
    public:
        THost() : TForm(L"TQuilmoRecentHost") {}
        ~THost() override { DestroyHandle(); }
    };

    qmo::TComInit com;
    TScratchStartMenu menu;
    THost FHost;
};

TEST_F(RecentProgramsListTest, FillShowsAtMostElevenRowsOfExistingFilesWithTheirNames) {
    std::vector<std::wstring> paths;
    for (int i = 1; i <= 15; ++i)
        paths.push_back(menu.Shortcut(menu.User + L"Program " + std::to_wstring(i) + L".lnk"));
    std::wstring tools = menu.Folder(menu.User + L"Tools");
    paths[1] = menu.Shortcut(tools + L"Notepad.lnk");
    // The name is this test program's string, in a copy below the Program Files folder.
    testsupport::TModuleCopies strings(programstest::ModulePath());
    ASSERT_FALSE(strings.InProgramFiles().empty());
    programstest::WriteDesktopIni(tools,
                                  L"[LocalizedFileNames]\r\nNotepad.lnk=@" + strings.InProgramFiles() + L",-102\r\n");
    auto list = MakeList(paths);
    ASSERT_EQ(15, list->Count());

    TRecentProgramsList form(list.get());
    ASSERT_TRUE(form.Create(Host(), 0, 0, 252, 421));
    EXPECT_FALSE(::IsWindowVisible(form.Tree.Handle())); // until the menu shows the recent programs
    EXPECT_EQ(Host(), ::GetParent(form.Tree.Handle()));
    form.Fill();
    std::vector<std::wstring> expected{L"Program 1", L"Editor"};
    for (int i = 3; i <= 11; ++i) expected.push_back(L"Program " + std::to_wstring(i));
    EXPECT_EQ(expected, Captions(form.Tree));
    PVirtualNode first = form.Tree.GetFirst();
    EXPECT_EQ(38, form.Tree.NodeHeight(first));
    const TMRUMenuItem& item = *TVirtualDrawTree::GetNodeData<TMRUMenuItem>(first);
    EXPECT_EQ(paths[0], item.Path);
    EXPECT_NE(0u, item.WriteTime); // keys the row's icon in the icon cache

    // A file deleted after the list was read leaves no row and no gap: ten rows then.
    ::DeleteFileW(paths[2].c_str());
    form.Fill();
    expected.erase(expected.begin() + 2);
    EXPECT_EQ(expected, Captions(form.Tree));
    EXPECT_EQ(form.Tree.GetDisplayRect(form.Tree.GetFirst()).bottom,
              form.Tree.GetDisplayRect(TVirtualDrawTree::NextSibling(form.Tree.GetFirst())).top);
}

// A recent program's name counts only while its folder is marked read-only or system, and comes
// only from a module below the Windows or Program Files folders; the modules elsewhere hold the
// string and load, only their place keeps them closed. A kept name follows the folder's mark.
TEST_F(RecentProgramsListTest, NamesComeFromAMarkedFolderAndATrustedModuleOnly) {
    testsupport::TModuleCopies strings(programstest::ModulePath());
    const std::wstring& share = strings.OnShare();
    if (share.empty()) GTEST_SKIP() << "no Wine prefix to serve \\\\127.0.0.1";
    ASSERT_FALSE(strings.InProgramFiles().empty());
    ASSERT_FALSE(strings.Outside().empty());
    const std::wstring games = menu.Folder(menu.User + L"Games");
    const std::vector<std::wstring> paths{menu.Shortcut(games + L"Solitaire.lnk"), menu.Shortcut(games + L"Mines.lnk"),
                                          menu.Shortcut(games + L"Chess.lnk")};
    programstest::WriteDesktopIni(games,
                                  L"[LocalizedFileNames]\r\nSolitaire.lnk=@" + strings.InProgramFiles() +
                                      L",-102\r\nMines.lnk=@" + share + L",-102\r\nChess.lnk=@" + strings.Outside() +
                                      L",-102\r\n");
    auto list = MakeList(paths);
    TRecentProgramsList form(list.get());
    ASSERT_TRUE(form.Create(Host(), 0, 0, 252, 421));
    form.Fill();
    EXPECT_EQ((std::vector<std::wstring>{L"Editor", L"Mines", L"Chess"}), Captions(form.Tree));

    ASSERT_TRUE(::SetFileAttributesW(games.c_str(), FILE_ATTRIBUTE_NORMAL));
    form.Fill();
    EXPECT_EQ((std::vector<std::wstring>{L"Solitaire", L"Mines", L"Chess"}), Captions(form.Tree));
    ASSERT_TRUE(::SetFileAttributesW(games.c_str(), FILE_ATTRIBUTE_SYSTEM));
    form.Fill();
    EXPECT_EQ((std::vector<std::wstring>{L"Editor", L"Mines", L"Chess"}), Captions(form.Tree));
}

TEST_F(RecentProgramsListTest, ClicksAndEnterCountALaunchAndTheContextMenuGetsThePath) {
    // Files the shell has no program for: starting them fails quietly, the count still moves.
    std::wstring first = menu.User + L"first.qmotest";
    std::wstring second = menu.User + L"second.qmotest";
    programstest::WriteBytes(first, "x", 1);
    programstest::WriteBytes(second, "x", 1);
    auto list = MakeList({first, second});
    TRecentProgramsList form(list.get());
    ASSERT_TRUE(form.Create(Host(), 0, 0, 252, 421));
    form.Fill();
    TVirtualDrawTree& tree = form.Tree;
    PVirtualNode secondRow = TVirtualDrawTree::NextSibling(tree.GetFirst());
    RECT r = tree.GetDisplayRect(secondRow);
    LPARAM centre = MAKELPARAM(100, (r.top + r.bottom) / 2);

    ::SendMessageW(tree.Handle(), WM_LBUTTONDOWN, MK_LBUTTON, centre);
    ::SendMessageW(tree.Handle(), WM_LBUTTONUP, 0, centre);
    auto countOf = [&](const std::wstring& path) {
        for (int i = 0; i < list->Count(); ++i)
            if (list->PathAt(i) == path) return list->CountAt(i);
        return -1;
    };
    EXPECT_TRUE(list->Modified);
    EXPECT_EQ(100, countOf(second));

    tree.SetFocusedNode(secondRow);
    ::SendMessageW(tree.Handle(), WM_KEYDOWN, VK_RETURN, 1);
    EXPECT_EQ(101, countOf(second));
    EXPECT_EQ(second, list->PathAt(0));

    std::wstring shownPath;
    HWND shownOwner = nullptr;
    form.ShowContextMenu = [&](const std::wstring& path, HWND owner, POINT) {
        shownPath = path;
        shownOwner = owner;
    };
    POINT screen{100, (r.top + r.bottom) / 2};
    ::ClientToScreen(tree.Handle(), &screen);
    ::SendMessageW(tree.Handle(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(tree.Handle()),
                   MAKELPARAM(screen.x, screen.y));
    EXPECT_EQ(second, shownPath);
    EXPECT_EQ(tree.Handle(), shownOwner);
    list->Modified = false; // keep the scratch file as it is
}

TEST_F(RecentProgramsListTest, TheListsWindowGoesWithTheList) {
    auto list = MakeList({});
    HWND treeWnd = nullptr;
    {
        TRecentProgramsList form(list.get());
        ASSERT_TRUE(form.Create(Host(), 0, 0, 252, 421));
        treeWnd = form.Tree.Handle();
        EXPECT_EQ(Host(), ::GetParent(treeWnd));
    }
    EXPECT_FALSE(::IsWindow(treeWnd));
    EXPECT_TRUE(::IsWindow(Host()));
}

} // namespace
