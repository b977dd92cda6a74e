#include "shell/IconCache.h"
#include "startmenu/LoadFolderContentThr.h"
#include "startmenu/RecentProgramsList.h"
#include "startmenu/ProgramsTree.h"
#include "ui/Application.h"

#include <gtest/gtest.h>

#include "ProgramsFixture.h"
#include "UITestUtil.h"

#include <shellapi.h>

#include <cstdlib>

using namespace qmo;

namespace {

class TShotHost : public TForm {
public:
    TShotHost() : TForm(L"TQuilmoShotHost") { SetCaption(L"Program lists"); }
    ~TShotHost() override { DestroyHandle(); }
};

// With QMO_SCREENSHOT_DIR set (a Windows path), saves the All Programs tree with real icons next
// to the recent programs view, for a person to look at.
TEST(ProgramsScreenshot, BothLists) {
    const char* dir = std::getenv("QMO_SCREENSHOT_DIR");
    if (!dir) GTEST_SKIP() << "QMO_SCREENSHOT_DIR not set";
    qmo::TComInit com;
    Application.Initialize();
    programstest::TScratchStartMenu menu;
    // The name is this test program's string, in a copy below the Program Files folder.
    testsupport::TModuleCopies strings(programstest::ModulePath());
    const std::wstring exe = strings.InProgramFiles();
    for (const wchar_t* name : {L"Zune.lnk", L"alpha.lnk", L"Accessories\\Paint.lnk", L"Accessories\\Notepad.lnk"}) {
        if (std::wstring(name).find(L'\\') != std::wstring::npos) menu.Folder(menu.User + L"Accessories");
        menu.Shortcut(menu.User + name);
    }
    menu.Folder(menu.Common + L"9 Tools");
    menu.Folder(menu.Common + L"10 Tools");
    menu.Shortcut(menu.Common + L"Common.lnk");
    // In the Programs folder itself: marked system so that its desktop.ini counts, which would
    // hide a subfolder from the tree (Wine keeps no read-only mark on a folder).
    programstest::WriteDesktopIni(menu.User, L"[LocalizedFileNames]\r\nZune.lnk=@" + exe + L",-102\r\n");

    TShotHost host;
    host.SetBounds(20, 20, 540, 470);
    host.Show();
    TVirtualDrawTree tree;
    ASSERT_TRUE(tree.CreateIn(host.Handle(), 0, 0, 252, 420));
    tree.SetDefaultNodeHeight(22);
    tree.SetFont(L"Tahoma", 11, FW_SEMIBOLD);
    TProgramsTree programs(tree, menu.User, menu.Common);
    programs.BindTreeEvents();
    std::unique_ptr<TLoadFolderContentThr> commonLoader;
    auto userLoader = TThread::StartNew<TLoadFolderContentThr>(programs, false, &commonLoader);
    ASSERT_EQ(WAIT_OBJECT_0, userLoader->WaitFor(20000));
    ASSERT_TRUE(commonLoader);
    ASSERT_EQ(WAIT_OBJECT_0, commonLoader->WaitFor(20000));
    PVirtualNode accessories = nullptr;
    for (PVirtualNode n = tree.GetFirst(); n; n = TVirtualDrawTree::NextSibling(n))
        if (TVirtualDrawTree::GetNodeData<TStartMenuItem>(n)->DisplayName == L"Accessories") accessories = n;
    ASSERT_TRUE(accessories);
    programs.ActivateItem(accessories); // a folder: loads and opens
    ::RedrawWindow(tree.Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    uitest::PumpUntil([&] { return TIconCache::Instance().PendingCount() == 0; }, 10000);

    std::string text;
    for (const wchar_t* name : {L"alpha.lnk", L"Accessories\\Notepad.lnk", L"Zune.lnk"}) {
        char narrow[MAX_PATH * 2] = {};
        ::WideCharToMultiByte(CP_ACP, 0, (menu.User + name).c_str(), -1, narrow, sizeof(narrow), nullptr, nullptr);
        text += std::string(narrow) + ">5\r\n";
    }
    programstest::WriteBytes(menu.Root + L"mru.dat", text.data(), text.size());
    TMRUList list(menu.Root + L"mru.dat");
    TRecentProgramsList view(&list);
    ASSERT_TRUE(view.Create(host.Handle(), 270, 0, 252, 421));
    view.Fill();
    view.Tree.Show();
    view.Tree.SetFocusedNode(view.Tree.GetFirst());

    uitest::PumpUntil([] { return false; }, 300);
    ::RedrawWindow(host.Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    uitest::PumpUntil([] { return false; }, 100);
    std::string path = std::string(dir) + "\\programs.bmp";
    EXPECT_TRUE(programstest::SaveWindowShot(host.Handle(), std::wstring(path.begin(), path.end())));
    Application.Shutdown();
}

} // namespace
