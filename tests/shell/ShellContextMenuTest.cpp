// The shell's context menu under Wine: item lookup (also of drive roots through the Computer
// folder), the menu shown and dismissed, a chosen command run, the callback window's forwarding.
#include "shell/ShellContextMenu.h"

#include "ShellMenuDriver.h"
#include "UniqueHandle.h"

#include <gtest/gtest.h>

#include <shellapi.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

using namespace qmo;

namespace {

// Path of the running test program. The shortcut points at it, so its target always exists.
std::wstring ModulePath() {
    wchar_t path[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    return path;
}

// Full parsing path of an item under the given folder, or an empty string if the folder cannot
// name it. StrRetToBufW also frees any string the STRRET owned.
std::wstring ParsingName(IShellFolder* folder, LPCITEMIDLIST item) {
    STRRET name{};
    if (FAILED(folder->GetDisplayNameOf(item, SHGDN_FORPARSING, &name))) return {};
    wchar_t text[MAX_PATH] = {};
    ::StrRetToBufW(&name, item, text, MAX_PATH);
    return text;
}

bool Contains(const std::vector<std::wstring>& list, const std::wstring& s) {
    return std::find(list.begin(), list.end(), s) != list.end();
}

// Each test gets OLE (the Copy test reads the clipboard through it), a folder named after the
// process id so that concurrent runs do not collide, a shortcut to this program inside it, and a
// visible owner window for the menu.
class ShellContextMenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SUCCEEDED(::OleInitialize(nullptr)));
        wchar_t temp[MAX_PATH] = {};
        ::GetTempPathW(MAX_PATH, temp);
        Folder = std::wstring(temp) + L"qmo-menu-" + std::to_wstring(::GetCurrentProcessId()) + L"\\";
        ::CreateDirectoryW(Folder.c_str(), nullptr);
        Shortcut = Folder + L"Tool.lnk";
        qmo::TComPtr<IShellLinkW> link;
        ASSERT_TRUE(SUCCEEDED(
            ::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, link.PutVoid())));
        link->SetPath(ModulePath().c_str());
        ASSERT_TRUE(SUCCEEDED(link.Query<IPersistFile>()->Save(Shortcut.c_str(), TRUE)));
        // The owner is shown and brought to the foreground because the menu is opened for this
        // window.
        Owner = ::CreateWindowExW(0, L"STATIC", L"Context menu owner", WS_POPUP | WS_VISIBLE | WS_BORDER, 100, 100, 300,
                                  200, nullptr, nullptr, nullptr, nullptr);
        ::SetForegroundWindow(Owner);
    }
    // The shortcut is deleted before the folder because RemoveDirectoryW fails on a folder that is
    // not empty.
    void TearDown() override {
        ::DestroyWindow(Owner);
        ::DeleteFileW(Shortcut.c_str());
        ::RemoveDirectoryW(Folder.c_str());
        ::OleUninitialize();
    }

    std::wstring Folder, Shortcut;
    HWND Owner = nullptr;
};

// GetShellItem returns the item relative to its parent folder and hands back that folder with a
// reference the caller owns, hence Attach. FreeItemIdList sets the pointer to null, and a second
// call on null still reports success.
TEST_F(ShellContextMenuTest, ItemOfAFileUnderItsFolder) {
    IShellFolder* raw = nullptr;
    LPITEMIDLIST item = GetShellItem(Shortcut, &raw);
    ASSERT_NE(nullptr, item);
    ASSERT_NE(nullptr, raw);
    qmo::TComPtr<IShellFolder> folder = qmo::TComPtr<IShellFolder>::Attach(raw);
    EXPECT_EQ(Shortcut, ParsingName(folder.Get(), item));
    EXPECT_TRUE(FreeItemIdList(item));
    EXPECT_EQ(nullptr, item);
    EXPECT_TRUE(FreeItemIdList(item)); // none counts as done
}

// A block from a static buffer is refused: FreeItemIdList returns false and leaves the caller's
// pointer as it was.
TEST_F(ShellContextMenuTest, BlockNotFromTheShellAllocatorIsLeftAlone) {
    alignas(8) static BYTE notShell[16] = {};
    LPITEMIDLIST list = reinterpret_cast<LPITEMIDLIST>(notShell);
    EXPECT_FALSE(FreeItemIdList(list));
    EXPECT_EQ(reinterpret_cast<LPITEMIDLIST>(notShell), list);
}

// A drive root has no file-system parent, so its folder is the Computer folder and the item is a
// single level: the entry after the first is already the zero-length terminator.
TEST_F(ShellContextMenuTest, DriveRootThroughTheComputerFolder) {
    IShellFolder* raw = nullptr;
    LPITEMIDLIST item = GetShellItem(L"C:\\", &raw);
    ASSERT_NE(nullptr, item);
    qmo::TComPtr<IShellFolder> folder = qmo::TComPtr<IShellFolder>::Attach(raw);
    EXPECT_EQ(L"C:\\", ParsingName(folder.Get(), item));
    // The folder is the Computer folder, and the drive one of its direct items.
    EXPECT_EQ(0, ILGetNext(item)->mkid.cb);
    LPITEMIDLIST drives = nullptr, current = nullptr;
    // Compares the returned folder's own location with the Computer folder's. Both lists are freed
    // with CoTaskMemFree.
    ASSERT_TRUE(SUCCEEDED(::SHGetSpecialFolderLocation(nullptr, CSIDL_DRIVES, &drives)));
    auto persist = folder.Query<IPersistFolder2>();
    ASSERT_TRUE(persist);
    ASSERT_TRUE(SUCCEEDED(persist->GetCurFolder(&current)));
    EXPECT_TRUE(::ILIsEqual(drives, current));
    ::CoTaskMemFree(drives);
    ::CoTaskMemFree(current);
    (void)FreeItemIdList(item);

    // When nothing is chosen, ShowShellContextMenu returns false. Found and Captions confirm that
    // a menu with items did appear for the drive.
    shelltest::TShellMenuDriver escape;
    EXPECT_FALSE(ShowShellContextMenu(Owner, L"C:\\", POINT{10, 10}));
    EXPECT_TRUE(escape.Found);
    EXPECT_FALSE(escape.Captions.empty());
}

TEST_F(ShellContextMenuTest, PathThatNoLongerExistsShowsNoMenu) {
    for (const std::wstring& path :
         {Folder + L"Gone.lnk", Folder + L"Gone\\Tool.lnk", std::wstring(L"Q:\\Nothing\\x.lnk")}) {
        // A non-null sentinel shows that GetShellItem clears its output even on failure.
        IShellFolder* raw = reinterpret_cast<IShellFolder*>(1);
        EXPECT_EQ(nullptr, GetShellItem(path, &raw)) << path.c_str();
        EXPECT_EQ(nullptr, raw);
        shelltest::TShellMenuDriver escape;
        EXPECT_FALSE(ShowShellContextMenu(Owner, path, POINT{10, 10}));
        EXPECT_FALSE(escape.Found) << path.c_str();
    }
}

// With QMO_SCREENSHOT_DIR set (a Windows path), also saves the screen while the menu is open.
TEST_F(ShellContextMenuTest, EscapeDismissesTheShortcutsMenuAndInvokesNothing) {
    // The directory is widened byte by byte, so only a path made of characters below 128 comes
    // through intact.
    const char* dir = std::getenv("QMO_SCREENSHOT_DIR");
    std::wstring shot;
    if (dir) shot = std::wstring(dir, dir + std::strlen(dir)) + L"\\shell-context-menu.bmp";
    // The second argument runs while the menu is open, which is when the screen is captured.
    shelltest::TShellMenuDriver escape({}, [&shot](HWND) {
        if (!shot.empty()) shelltest::SaveScreenShot(shot);
    });
    EXPECT_FALSE(ShowShellContextMenu(Owner, Shortcut, POINT{20, 30}));
    ASSERT_TRUE(escape.Found);
    // The menu's top-left corner equals the given point converted from the owner's client
    // coordinates to the screen, so callers pass client coordinates.
    POINT expected{20, 30};
    ::ClientToScreen(Owner, &expected);
    EXPECT_EQ(expected.x, escape.Rect.left);
    EXPECT_EQ(expected.y, escape.Rect.top);
    EXPECT_TRUE(Contains(escape.Captions, L"Copy"));
    EXPECT_TRUE(Contains(escape.Captions, L"Properties"));
    // The callback window exists while the menu is open and is gone once ShowShellContextMenu
    // returns.
    EXPECT_TRUE(escape.CallbackWindowSeen);
    EXPECT_EQ(nullptr, ::FindWindowW(L"ICMCALLBACKWND", nullptr));
    // The shortcut still exists, so dismissing the menu ran no command on it.
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, ::GetFileAttributesW(Shortcut.c_str()));
}

TEST_F(ShellContextMenuTest, ChosenCommandIsInvoked) {
    // Clearing the clipboard first means the file drop read afterwards can only come from the Copy
    // command.
    ASSERT_TRUE(::OpenClipboard(Owner));
    ::EmptyClipboard();
    ::CloseClipboard();
    // With a caption given, the driver picks that item, and ShowShellContextMenu returns true
    // because a command ran.
    shelltest::TShellMenuDriver copy(L"Copy");
    EXPECT_TRUE(ShowShellContextMenu(Owner, Shortcut, POINT{20, 30}));
    EXPECT_TRUE(copy.Chosen);
    // Copy put the shortcut on the clipboard as a file drop.
    qmo::TComPtr<IDataObject> data;
    ASSERT_TRUE(SUCCEEDED(::OleGetClipboard(data.Put())));
    FORMATETC format{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium{};
    ASSERT_TRUE(SUCCEEDED(data->GetData(&format, &medium)));
    wchar_t file[MAX_PATH] = {};
    ::DragQueryFileW(static_cast<HDROP>(medium.hGlobal), 0, file, MAX_PATH);
    ::ReleaseStgMedium(&medium);
    EXPECT_EQ(Shortcut, file);
}

// A menu object that records what the callback window passes on.
class TRecordingMenu final : public IContextMenu2 {
public:
    // Refuses every interface, so the callback window can reach the object only through the
    // pointer it was given.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // Counts without ever deleting, since the object lives on the stack. Refs lets the test see
    // whether the window takes or drops a reference.
    ULONG STDMETHODCALLTYPE AddRef() override { return ++Refs; }
    ULONG STDMETHODCALLTYPE Release() override { return --Refs; }
    HRESULT STDMETHODCALLTYPE QueryContextMenu(HMENU, UINT, UINT, UINT, UINT) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE InvokeCommand(CMINVOKECOMMANDINFO*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetCommandString(UINT_PTR, UINT, UINT*, CHAR*, UINT) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE HandleMenuMsg(UINT msg, WPARAM wParam, LPARAM lParam) override {
        Seen.push_back({msg, wParam, lParam});
        return S_OK;
    }
    struct TMsg {
        UINT Msg;
        WPARAM W;
        LPARAM L;
    };
    std::vector<TMsg> Seen;
    ULONG Refs = 1;
};

// The window must be a hidden popup of class ICMCALLBACKWND under the desktop. It forwards
// WM_DRAWITEM, WM_MEASUREITEM and WM_INITMENUPOPUP unchanged to HandleMenuMsg, answering 1, 1 and
// 0, and forwards nothing else.
TEST(ContextMenuCallbackWindow, ForwardsTheMenuMessages) {
    TRecordingMenu menu;
    auto window = CreateContextMenuCallbackWindow(&menu);
    ASSERT_NE(nullptr, window);
    HWND wnd = window->Handle();
    EXPECT_EQ(1u, menu.Refs); // no reference of its own
    EXPECT_FALSE(::IsWindowVisible(wnd));
    wchar_t name[32] = {};
    ::GetClassNameW(wnd, name, 32);
    EXPECT_STREQ(L"ICMCALLBACKWND", name);
    EXPECT_EQ(static_cast<LONG_PTR>(WS_POPUPWINDOW), ::GetWindowLongPtrW(wnd, GWL_STYLE) & WS_POPUPWINDOW);
    HWND parent = ::GetAncestor(wnd, GA_PARENT);
    EXPECT_EQ(::GetDesktopWindow(), parent);

    struct TCase {
        UINT Msg;
        LRESULT Result;
        bool Forwarded;
    };
    const TCase cases[] = {
        {WM_DRAWITEM, 1, true},
        {WM_MEASUREITEM, 1, true},
        {WM_INITMENUPOPUP, 0, true},
        {WM_USER + 5, 0, false},
    };
    for (const TCase& c : cases) {
        menu.Seen.clear();
        // 7 and 9 serve as markers, checked below to arrive at the menu unchanged.
        EXPECT_EQ(c.Result, ::SendMessageW(wnd, c.Msg, 7, 9)) << c.Msg;
        ASSERT_EQ(c.Forwarded ? 1u : 0u, menu.Seen.size()) << c.Msg;
        if (c.Forwarded) {
            EXPECT_EQ(c.Msg, menu.Seen[0].Msg);
            EXPECT_EQ(7u, menu.Seen[0].W);
            EXPECT_EQ(9, menu.Seen[0].L);
        }
    }
    // Destroying the owner object destroys the window, and the count stays at 1, so no reference
    // was released either.
    window.reset();
    EXPECT_FALSE(::IsWindow(wnd));
    EXPECT_EQ(1u, menu.Refs);
}

} // namespace
