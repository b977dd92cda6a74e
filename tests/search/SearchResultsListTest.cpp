// The results list in the real start menu under Wine with the real sources: typing "note" shows
// Notepad entries of the Windows and system folders with their icons; Escape and deleting the
// text bring the cue back; Enter on a text that is no program opens the web search. Screenshots
// of the menu are written next to the test program for a look.
#include "search/ResultOrder.h"
#include "search/SearchResultsList.h"
#include "shell/IconCache.h"
#include "settings/Settings.h"
#include "startmenu/StartMenuController.h"
#include "startmenu/StartMenuForm.h"
#include "startmenu/StartMenuPlacement.h"
#include "startmenu/StartMenuShell.h"
#include "sysutil/TextUtils.h"
#include "tray/TrayForm.h"
#include "ui/Application.h"

#include <gtest/gtest.h>

#include "UITestUtil.h"
#include "ScopedOverride.h"
#include "UniqueHandle.h"

#include <string>
#include <vector>

using namespace qmo;

namespace {

// Every file argument the menu hands to the URL call, in order; SetUp empties it, so each test
// sees only its own calls.
std::vector<std::wstring> Urls;
// Replaces Settings->OpenUrlCall for the fixture: it records the file argument, a null one as an
// empty string, and opens nothing.
INT_PTR RecordUrl(const wchar_t*, const wchar_t* file, const wchar_t*) {
    Urls.push_back(file ? file : L"");
    return 42;
}

// Fixed geometry, so placement never asks the real desktop: a 40 by 40 start button at the left
// end of a 40-pixel taskbar along the bottom of a 1024 by 800 monitor. Each of the three fakes
// reports success.
bool FakeFindStartButton(RECT& button, RECT& parent) {
    button = {0, 760, 40, 800};
    parent = {0, 760, 1024, 800};
    return true;
}
bool FakeMonitor(POINT, RECT& monitor) {
    monitor = {0, 0, 1024, 800};
    return true;
}
bool FakeTaskbarPosition(UINT& edge, RECT& taskbar) {
    edge = ABE_BOTTOM;
    taskbar = {0, 760, 1024, 800};
    return true;
}

// The window's pixels as a 24-bit BMP file.
void SaveScreenshot(HWND wnd, const std::wstring& file) {
    // The window rectangle in screen coordinates; the copy below reads the screen there, so
    // anything covering the menu ends up in the picture.
    RECT r{};
    ::GetWindowRect(wnd, &r);
    const int w = r.right - r.left, h = r.bottom - r.top;
    qmo::TWindowDC screen(nullptr);
    HDC mem = ::CreateCompatibleDC(screen.Get());
    HBITMAP bitmap = ::CreateCompatibleBitmap(screen.Get(), w, h);
    HGDIOBJ old = ::SelectObject(mem, bitmap);
    ::BitBlt(mem, 0, 0, w, h, screen.Get(), r.left, r.top, SRCCOPY);
    ::SelectObject(mem, old);
    // A positive height asks GetDIBits for bottom-up rows, the order in which a BMP file stores
    // them.
    BITMAPINFOHEADER info{sizeof(info), w, h, 1, 24, BI_RGB};
    // Each 24-bit row is padded to a multiple of four bytes: a width of 5 gives 15 bytes, rounded
    // up to 16, while a width of 1024 gives 3072, already aligned.
    const DWORD stride = ((w * 3 + 3) / 4) * 4;
    std::vector<char> pixels(stride * h);
    ::GetDIBits(mem, bitmap, 0, h, pixels.data(), reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS);
    ::DeleteObject(bitmap);
    ::DeleteDC(mem);
    // bfSize counts both headers and the pixels; bfOffBits points just past the two headers, where
    // the pixels begin.
    BITMAPFILEHEADER head{0x4D42, static_cast<DWORD>(sizeof(BITMAPFILEHEADER) + sizeof(info) + pixels.size()), 0, 0,
                          sizeof(BITMAPFILEHEADER) + sizeof(info)};
    // CREATE_ALWAYS replaces a screenshot left by an earlier run.
    qmo::TKernelHandle out(::CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    DWORD written = 0;
    ::WriteFile(out.Get(), &head, sizeof(head), &written, nullptr);
    ::WriteFile(out.Get(), &info, sizeof(info), &written, nullptr);
    ::WriteFile(out.Get(), pixels.data(), static_cast<DWORD>(pixels.size()), &written, nullptr);
}

// Returns the running program's folder, up to and including its last backslash, plus name. With no
// backslash, rfind gives npos, npos + 1 wraps to 0, and name comes back alone.
std::wstring BesideProgram(const wchar_t* name) {
    wchar_t path[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder = path;
    return folder.substr(0, folder.rfind(L'\\') + 1) + name;
}

class SearchResultsListTest : public ::testing::Test {
protected:
    // Settings and the application are set up once for the whole suite; each test opens its own
    // menu from the same controller.
    static void SetUpTestSuite() {
        if (!Settings) InitializeProcessSettings();
        Application.Initialize();
    }
    void SetUp() override {
        ::RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Quilmo");
        Urls.clear();
    }
    void TearDown() override {
        // A menu still open, for example after a failed assertion, gets WM_CLOSE, and messages are
        // pumped for up to 5 s until the controller reports no open menu.
        if (TForm* open = FController.OpenMenu()) {
            ::PostMessageW(open->Handle(), WM_CLOSE, 0, 0);
            uitest::PumpUntil([this] { return FController.OpenMenu() == nullptr; }, 5000);
        }
        ::RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Quilmo");
    }
    // Waits up to 3 s for activation without asserting it; FForm keeps the form so that View() can
    // reach its results.
    TStartMenuForm* Open() {
        auto* form = static_cast<TStartMenuForm*>(FController.Open());
        FForm = form;
        uitest::PumpUntil([form] { return form->Activated(); }, 3000);
        return form;
    }
    static void Key(HWND wnd, WORD key) { ::SendMessageW(wnd, WM_KEYDOWN, key, 0); }
    // Sends each character as a key press followed by its WM_CHAR. For a to z the key code is the
    // upper-case letter, so 'n' (110) gives 78, 'N'; other characters, such as the backspace, are
    // passed unchanged.
    static void Type(HWND wnd, const std::wstring& text) {
        for (wchar_t ch : text) {
            ::SendMessageW(wnd, WM_KEYDOWN, ch >= L'a' && ch <= L'z' ? ch - 32 : ch, 0);
            ::SendMessageW(wnd, WM_CHAR, ch, 0);
        }
    }
    // Null before any Open, and whenever the last form shows no results view, as after Escape or
    // after deleting the text.
    TSearchResultsList* View() const {
        return FForm ? static_cast<TSearchResultsList*>(FForm->ResultsView()) : nullptr;
    }
    // True once the controller has no open menu, waiting up to 10 s.
    bool MenuGone() {
        return uitest::PumpUntil([this] { return FController.OpenMenu() == nullptr; }, 10000);
    }

    // Fake placement together with the real results view factory, so the menu shows a
    // TSearchResultsList over the real sources.
    static TStartMenuServices TestServices() {
        TStartMenuServices services;
        services.Placement = {&FakeFindStartButton, &FakeMonitor, &FakeTaskbarPosition};
        services.NewResultsView = &NewSearchResultsList;
        return services;
    }

    // Put back only after TearDown has closed the menu that uses it.
    qmo::TScopedOverride<TOpenUrlShellCall> FUrlCall{Settings->OpenUrlCall, &RecordUrl};
    TStartMenuController FController{TestServices()};
    TStartMenuForm* FForm = nullptr; // the last one opened
};

TEST_F(SearchResultsListTest, TypingNoteShowsNotepadWithIconsThenEscapeRestoresTheCue) {
    // A folder row for the icon check below: the prefix's Desktop is a folder of its own, empty.
    const std::wstring folder = Settings->UserDesktopFolder + L"Notes Folder";
    ::CreateDirectoryW(folder.c_str(), nullptr);
    // Removes the folder however the test ends, including an ASSERT's early return.
    qmo::TScopeExit removeFolder([&folder] { ::RemoveDirectoryW(folder.c_str()); });
    TStartMenuForm* form = Open();
    // The click focuses the search box before typing; the keys are then sent straight to its
    // handle.
    HWND box = form->Parts().SearchBox.Handle();
    ::SendMessageW(box, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    ::SendMessageW(box, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    Type(box, L"note");
    ASSERT_NE(nullptr, View());
    // The results tree is placed in the left panel.
    EXPECT_EQ(form->Parts().LeftPanel.Handle(), ::GetParent(View()->ResultsTree()));

    // The rows come after the debounce; every Notepad row gets its icon.
    auto notepadRows = [this] {
        // Collects rows captioned exactly notepad, skipping the See more row; the result is empty
        // while no results view exists, so the wait below keeps polling.
        std::vector<TSearchResultsList::TShownRow*> rows;
        if (!View()) return rows;
        for (PVirtualNode n = View()->SearchVirtualTree.GetFirst(); n; n = TVirtualDrawTree::NextSibling(n))
            if (auto* row = TSearchResultsList::RowOf(n);
                row && row->Kind != TRowKind::SeeMore && row->Caption == L"notepad")
                rows.push_back(row);
        return rows;
    };
    // The real sources may be slow, so the test waits up to 30 s for two Notepad rows.
    ASSERT_TRUE(uitest::PumpUntil([&] { return notepadRows().size() >= 2; }, 30000));
    EXPECT_EQ(TSearchViewState::ShowingResults, View()->ViewState());
    std::vector<std::wstring> folders;
    // Paths are compared with A-Z lower-cased on both sides, so the letter case of the folders in
    // Settings does not matter.
    for (const auto* row : notepadRows()) folders.push_back(LowerAsciiLetters(row->Path));
    auto has = [&](const std::wstring& folder) {
        for (const auto& path : folders)
            if (path == LowerAsciiLetters(folder + L"notepad.exe")) return true;
        return false;
    };
    EXPECT_TRUE(has(Settings->WindowsFolder));
    // notepad.exe is expected in the Windows folder and in at least one of the two system folders.
    EXPECT_TRUE(has(Settings->NativeSystemFolder) || has(Settings->SystemFolder32));
    // Each drawn row shows its program's own icon from the icon cache (notepad.exe has one),
    // folders the folder icon.
    ASSERT_TRUE(uitest::PumpUntil(
        [&] {
            ::RedrawWindow(View()->SearchVirtualTree.Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
            // Each pass repaints the tree, then waits until the icon cache has nothing pending; an
            // index not above kFolderIndex means a Notepad row has not yet received its own icon.
            if (TIconCache::Instance().PendingCount() != 0) return false;
            for (const auto* row : notepadRows())
                if (row->IconIndex <= TIconCache::kFolderIndex) return false;
            return true;
        },
        10000));
    // Folder rows, such as the Notes Folder made above, must carry exactly kFolderIndex.
    for (PVirtualNode n = View()->SearchVirtualTree.GetFirst(); n; n = TVirtualDrawTree::NextSibling(n))
        if (const auto* row = TSearchResultsList::RowOf(n); row->Kind == TRowKind::Folder) {
            EXPECT_EQ(TIconCache::kFolderIndex, row->IconIndex) << row->Path;
        }
    // The first row starts out selected.
    EXPECT_TRUE(View()->SearchVirtualTree.Selected(View()->SearchVirtualTree.GetFirst()));
    ::RedrawWindow(form->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    uitest::PumpUntil([] { return false; }, 300);
    // The menu is repainted and given 300 ms before its pixels are taken, so the picture shows the
    // drawn rows and icons.
    SaveScreenshot(form->Handle(), BesideProgram(L"search-note.bmp"));

    // Escape closes the results and brings the cue back; a second Escape closes the menu.
    Key(box, VK_ESCAPE);
    ::SendMessageW(box, WM_CHAR, 27, 0);
    // Because SendMessageW returns only after the handlers have run, the results view is already
    // gone after the Escape key and its character.
    EXPECT_EQ(nullptr, form->ResultsView());
    EXPECT_TRUE(form->ShowsCue());
    uitest::PumpUntil([] { return false; }, 100);
    // 100 ms later, the first Escape has still not closed the menu.
    ASSERT_NE(nullptr, FController.OpenMenu());
    Key(box, VK_ESCAPE);
    EXPECT_TRUE(MenuGone());
}

TEST_F(SearchResultsListTest, DeletingTheLastCharacterRestoresTheCueWithTheGlass) {
    TStartMenuForm* form = Open();
    HWND box = form->Parts().SearchBox.Handle();
    ::SendMessageW(box, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    ::SendMessageW(box, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    Type(box, L"n");
    ASSERT_NE(nullptr, View());
    // The box's right button shows image 1 while there is text and image 0 once the text is empty.
    EXPECT_EQ(1, form->Parts().SearchBox.RightButtonImageIndex());
    Type(box, L"\b");
    EXPECT_EQ(nullptr, form->ResultsView());
    EXPECT_TRUE(form->ShowsCue());
    EXPECT_EQ(0, form->Parts().SearchBox.RightButtonImageIndex());
}

TEST_F(SearchResultsListTest, EnterOnATextThatIsNoProgramOpensTheWebSearch) {
    // The size is in bytes: L"1" is two wchar_t, the digit and its terminator, which makes 4.
    ASSERT_EQ(ERROR_SUCCESS, ::RegSetKeyValueW(HKEY_CURRENT_USER, L"Software\\Quilmo", L"WEBSEARCH", REG_SZ, L"1", 4));
    // Settings reads the registry value back, so the web search is on for this menu.
    ASSERT_TRUE(Settings->GetWebSearch());
    TStartMenuForm* form = Open();
    HWND box = form->Parts().SearchBox.Handle();
    ::SendMessageW(box, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    ::SendMessageW(box, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    const std::wstring text = L"qmo nothing zq";
    Type(box, text);
    // The search finds nothing: the view says so and offers the web.
    ASSERT_TRUE(
        uitest::PumpUntil([this] { return View() && View()->ViewState() == TSearchViewState::NoItems; }, 30000));
    ::RedrawWindow(form->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    uitest::PumpUntil([] { return false; }, 300);
    SaveScreenshot(form->Handle(), BesideProgram(L"search-noitems.bmp"));
    Key(box, VK_RETURN); // the real shell: no such file
    // The menu closes once Enter has been handled.
    ASSERT_TRUE(MenuGone());
    // Exactly one URL reached the URL call, and it is the web search for the typed text with its
    // placeholders filled by Settings.
    ASSERT_EQ(1u, Urls.size());
    EXPECT_EQ(Settings->FillUrlPlaceholders(GetSearchURL(text)), Urls[0]);
    // The spaces of the typed text arrive in the URL as %20.
    EXPECT_NE(std::wstring::npos, Urls[0].find(L"qmo%20nothing%20zq"));
}

} // namespace
