// The All Programs rows kept between openings: kept and given back while the Programs folders
// stay as they were, dropped at any change below either folder, also one made from outside.
#include "startmenu/ProgramsModel.h"
#include "startmenu/ProgramsTree.h"
#include "ui/Application.h"
#include "ui/Form.h"

#include <gtest/gtest.h>

#include "ProgramsFixture.h"
#include "UITestUtil.h"

#include <functional>
#include <string>
#include <vector>

using namespace qmo;

namespace {

using programstest::TScratchStartMenu;

class THost : public TForm {
public:
    THost() : TForm(L"TQuilmoModelHost") {}
    ~THost() override { DestroyHandle(); }
};

std::vector<std::wstring> Rows(TVirtualDrawTree& tree) {
    std::vector<std::wstring> rows;
    for (PVirtualNode n = tree.GetFirst(); n; n = tree.GetNext(n)) {
        const auto* item = TVirtualDrawTree::GetNodeData<TStartMenuItem>(n);
        rows.push_back(item->RelativePath + (item->ItemState == TItemState::Valid ? L"" : L" (not loaded)"));
    }
    return rows;
}

class ProgramsModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        Application.Initialize();
        host.SetBounds(50, 50, 300, 500);
        host.Show();
        menu.Shortcut(menu.User + L"Zune.lnk");
        menu.Folder(menu.User + L"Accessories");
        menu.Shortcut(menu.User + L"Accessories\\Paint.lnk");
        menu.Shortcut(menu.Common + L"Common.lnk");
        menu.Folder(menu.Common + L"Games");
    }
    void TearDown() override { Application.Shutdown(); }

    // One opening: a fresh tree, filled from the model or listed, the Accessories folder opened.
    std::vector<std::wstring> Open(TProgramsModel& model, bool& restored) {
        TVirtualDrawTree tree;
        EXPECT_TRUE(tree.CreateIn(host.Handle(), 0, 0, 252, 420));
        TProgramsTree programs(tree, menu.User, menu.Common);
        // The generation is read before restoring or listing, so Keep can tell whether a folder
        // changed while the rows were being made.
        const uint64_t generation = model.Generation();
        restored = model.Restore(tree);
        if (!restored) {
            // The user level is listed first, then the all-users level (true). After that only the
            // top-level siblings are searched for Accessories, which is then opened.
            programs.LoadFolderLevel(L"", false, nullptr);
            programs.LoadFolderLevel(L"", true, nullptr);
            for (PVirtualNode n = tree.GetFirst(); n; n = TVirtualDrawTree::NextSibling(n))
                if (TVirtualDrawTree::GetNodeData<TStartMenuItem>(n)->RelativePath == L"Accessories\\")
                    programs.LoadChildren(n);
        }
        // Keep runs after a restore too, so the next loop pass still finds the model current.
        model.Keep(tree, generation);
        std::vector<std::wstring> rows = Rows(tree);
        // The rows are read before the window goes. The next opening uses a new tree, so restored
        // rows must outlive this one.
        tree.DestroyHandle();
        return rows;
    }

    // Change notifications reach Wine asynchronously: a person opens the menu later than this.
    static bool SeesChange(TProgramsModel& model) {
        return uitest::PumpUntil([&] { return !model.Current(); }, 5000);
    }

    qmo::TComInit com;
    TScratchStartMenu menu;
    THost host;
};

TEST_F(ProgramsModelTest, KeptRowsServeTheNextOpeningUntilAFolderChanges) {
    TProgramsModel model(menu.User, menu.Common);
    EXPECT_FALSE(model.Current());
    bool restored = true;
    const std::vector<std::wstring> listed = Open(model, restored);
    EXPECT_FALSE(restored);
    // The rows merge both folders: Common.lnk sorts before Zune.lnk, and folders follow the files.
    // Paint sits under the opened Accessories, and Games, which was never opened, is not loaded.
    const std::vector<std::wstring> expected{L"Common.lnk", L"Zune.lnk", L"Accessories\\", L"Accessories\\Paint.lnk",
                                             L"Games\\ (not loaded)"};
    EXPECT_EQ(expected, listed);

    // Nothing changed: the same rows, opened folder included, without listing.
    EXPECT_TRUE(model.Current());
    EXPECT_EQ(listed, Open(model, restored));
    EXPECT_TRUE(restored);

    // Each kind of change below either folder, deep ones included, makes the next opening list.
    const std::vector<std::pair<const wchar_t*, std::function<void()>>> changes{
        {L"a program added deep down", [&] { menu.Shortcut(menu.User + L"Accessories\\Notepad.lnk"); }},
        {L"a program removed", [&] { ::DeleteFileW((menu.User + L"Zune.lnk").c_str()); }},
        {L"a folder renamed",
         [&] { ::MoveFileW((menu.Common + L"Games").c_str(), (menu.Common + L"Spiele").c_str()); }},
        {L"a desktop.ini written",
         [&] { programstest::WriteDesktopIni(menu.Common, L"[LocalizedFileNames]\r\nCommon.lnk=Gemeinsam\r\n"); }},
    };
    // Each pass starts from a current model, makes one change, waits until the model notices it,
    // and then lists again.
    for (const auto& [what, change] : changes) {
        ASSERT_TRUE(model.Current()) << what;
        change();
        EXPECT_TRUE(SeesChange(model)) << what;
        (void)Open(model, restored);
        EXPECT_FALSE(restored) << what;
    }
    bool again = false;
    const std::vector<std::wstring> now = Open(model, again);
    EXPECT_TRUE(again);
    // After all four changes, Zune is gone, Notepad has joined Paint, and Games is now Spiele. The
    // desktop.ini does not show, and Common.lnk keeps its relative path.
    const std::vector<std::wstring> after{L"Common.lnk", L"Accessories\\", L"Accessories\\Notepad.lnk",
                                          L"Accessories\\Paint.lnk", L"Spiele\\ (not loaded)"};
    EXPECT_EQ(after, now);
}

TEST_F(ProgramsModelTest, RowsListedWhileAFolderChangedAreNotKept) {
    TProgramsModel model(menu.User, menu.Common);
    TVirtualDrawTree tree;
    ASSERT_TRUE(tree.CreateIn(host.Handle(), 0, 0, 252, 420));
    TProgramsTree programs(tree, menu.User, menu.Common);
    const uint64_t generation = model.Generation();
    programs.LoadFolderLevel(L"", false, nullptr);
    // The shortcut is added after the generation was read but before Keep. Keep must then refuse
    // the rows, and Restore must leave the other tree empty.
    menu.Shortcut(menu.Common + L"Late.lnk");
    ASSERT_TRUE(uitest::PumpUntil([&] { return model.Generation() != generation; }, 5000));
    model.Keep(tree, generation);
    EXPECT_FALSE(model.Current());
    TVirtualDrawTree other;
    ASSERT_TRUE(other.CreateIn(host.Handle(), 0, 0, 252, 420));
    EXPECT_FALSE(model.Restore(other));
    EXPECT_EQ(0u, other.RootNodeCount());
}

TEST_F(ProgramsModelTest, AFolderThatAppearsLaterIsWatchedFromThen) {
    const std::wstring later = menu.Root + L"Later\\";
    // The all-users folder does not exist yet, so the first opening can only watch the user
    // folder.
    TProgramsModel model(menu.User, later);
    bool restored = true;
    (void)Open(model, restored);
    EXPECT_TRUE(model.Current());
    ::CreateDirectoryW(later.c_str(), nullptr);
    // Creating the missing folder makes the model stale at once, without any message pumping.
    EXPECT_FALSE(model.Current());
    (void)Open(model, restored);
    EXPECT_FALSE(restored);
    EXPECT_TRUE(model.Current());
    // Once the folder has been listed, it is watched: a shortcut added inside it is noticed.
    menu.Shortcut(later + L"New.lnk");
    EXPECT_TRUE(SeesChange(model));
}

} // namespace
