// Right-clicking a row of the All Programs tree or the recent programs view shows the shell's own
// menu for the row's file (no stand-in: the lists' hooks are left unset, as in the program).
#include "settings/MRUList.h"
#include "startmenu/RecentProgramsList.h"
#include "startmenu/ProgramsTree.h"
#include "ui/Application.h"

#include "ProgramsFixture.h"
#include "ShellMenuDriver.h"
#include "UITestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

using namespace qmo;

namespace {

// The destructor destroys the window, so the handle is gone before TearDown shuts the Application
// down.
class THost : public TForm {
public:
    THost() : TForm(L"TQuilmoMenuHost") { SetCaption(L"Program lists"); }
    ~THost() override { DestroyHandle(); }
};

bool Contains(const std::vector<std::wstring>& list, const std::wstring& s) {
    return std::find(list.begin(), list.end(), s) != list.end();
}

std::wstring ShotFile(const wchar_t* name) {
    // With QMO_SCREENSHOT_DIR unset the result is empty and no picture is taken. Each byte of the
    // variable becomes one wide character.
    const char* dir = std::getenv("QMO_SCREENSHOT_DIR");
    return dir ? std::wstring(dir, dir + std::strlen(dir)) + L"\\" + name : std::wstring();
}

void RightClick(TVirtualDrawTree& tree, PVirtualNode node) {
    RECT r = tree.GetDisplayRect(node);
    // The point is 40 pixels into the row, halfway down it. WM_CONTEXTMENU takes screen
    // coordinates, and because it is sent rather than posted, the call returns only after the menu
    // closes; the driver's timer works the menu in the meantime.
    POINT screen{40, (r.top + r.bottom) / 2};
    ::ClientToScreen(tree.Handle(), &screen);
    ::SendMessageW(tree.Handle(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(tree.Handle()),
                   MAKELPARAM(screen.x, screen.y));
}

class ListContextMenuTest : public ::testing::Test {
protected:
    // OLE is started before the Application and the host window, and TearDown undoes these steps
    // in reverse order.
    void SetUp() override {
        ASSERT_TRUE(SUCCEEDED(::OleInitialize(nullptr)));
        Application.Initialize();
        host = std::make_unique<THost>();
        host->SetBounds(100, 100, 300, 460);
        host->Show();
    }
    void TearDown() override {
        host.reset();
        Application.Shutdown();
        ::OleUninitialize();
    }
    programstest::TScratchStartMenu menu;
    std::unique_ptr<THost> host;
};

// With QMO_SCREENSHOT_DIR set (a Windows path), saves the screen while the menu is open.
TEST_F(ListContextMenuTest, ShortcutRowOfAllProgramsShowsTheShellsMenu) {
    menu.Shortcut(menu.User + L"Tool.lnk");
    TVirtualDrawTree tree;
    ASSERT_TRUE(tree.CreateIn(host->Handle(), 0, 0, 280, 420));
    TProgramsTree programs(tree, menu.User, menu.Common);
    // Binding the tree events routes WM_CONTEXTMENU to the programs list's handler.
    programs.BindTreeEvents();
    programs.LoadFolderLevel(L"", false, nullptr);
    ASSERT_NE(nullptr, tree.GetFirst());

    const std::wstring shot = ShotFile(L"all-programs-context-menu.bmp");
    // The driver is created before the right-click, so its timer is already running when the
    // menu's loop starts.
    shelltest::TShellMenuDriver escape({}, [&shot](HWND) {
        if (!shot.empty()) shelltest::SaveScreenShot(shot);
    });
    RightClick(tree, tree.GetFirst());
    ASSERT_TRUE(escape.Found);
    // The shell's callback window must exist while the menu is up, so the menu is the shell's own
    // rather than one built by the list.
    EXPECT_TRUE(escape.CallbackWindowSeen);
    EXPECT_TRUE(Contains(escape.Captions, L"Properties"));
    EXPECT_TRUE(Contains(escape.Captions, L"Create Link"));
    // Escape chose nothing: the folder holds the shortcut alone.
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, ::GetFileAttributesW((menu.User + L"Tool.lnk").c_str()));
    WIN32_FIND_DATAW data{};
    qmo::TFindHandle find(::FindFirstFileW((menu.User + L"*.lnk").c_str(), &data));
    int count = 0;
    if (find) do
            ++count;
        while (::FindNextFileW(find.Get(), &data));
    // Any item chosen from the menu would have changed the folder, so exactly one shortcut must
    // remain.
    EXPECT_EQ(1, count);
}

TEST_F(ListContextMenuTest, RecentProgramsRowShowsTheShellsMenuAndADeletedFileNone) {
    const std::wstring tool = menu.Shortcut(menu.User + L"Tool.lnk");
    const std::wstring file = menu.Root + L"mru.dat";
    char narrow[MAX_PATH * 2] = {};
    ::WideCharToMultiByte(CP_ACP, 0, tool.c_str(), -1, narrow, sizeof(narrow), nullptr, nullptr);
    // Writes one entry line holding the shortcut's path, converted through the ANSI code page,
    // followed by ">5" and CRLF.
    const std::string text = std::string(narrow) + ">5\r\n";
    programstest::WriteBytes(file, text.data(), text.size());
    TMRUList list(file);
    // A second host class with its own class name; it only needs a handle to act as the parent and
    // is never shown.
    class THost : public TForm {
    public:
        THost() : TForm(L"TQuilmoRecentHost") {}
        ~THost() override { DestroyHandle(); }
    } host;
    ASSERT_TRUE(host.CreateHandle());
    TRecentProgramsList form(&list);
    ASSERT_TRUE(form.Create(host.Handle(), 0, 0, 252, 421));
    form.Fill();
    ASSERT_NE(nullptr, form.Tree.GetFirst());
    {
        shelltest::TShellMenuDriver escape;
        RightClick(form.Tree, form.Tree.GetFirst());
        EXPECT_TRUE(escape.Found);
        EXPECT_TRUE(Contains(escape.Captions, L"Properties"));
    }
    // Gone after the list was shown: no menu.
    ::DeleteFileW(tool.c_str());
    shelltest::TShellMenuDriver escape;
    RightClick(form.Tree, form.Tree.GetFirst());
    // The pump gives a menu 200 ms to appear; none must, because the row's file is gone.
    uitest::PumpUntil([] { return false; }, 200);
    EXPECT_FALSE(escape.Found);
    list.Modified = false;
}

} // namespace
