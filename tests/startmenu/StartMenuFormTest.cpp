// The start-menu window for real under Wine: layout and placement, closing on deactivation and
// the references it clears, the right-column commands through a seam that records the shell
// calls, the promotion and review rules of the settings, and the search box.
#include "settings/ProductUrls.h"
#include "settings/Settings.h"
#include "shell/SystemPaths.h"
#include "startmenu/RecentProgramsList.h"
#include "startmenu/ProgramsModel.h"
#include "startmenu/StartMenuController.h"
#include "startmenu/StartMenuForm.h"
#include "startmenu/StartMenuItem.h"
#include "startmenu/StartMenuPlacement.h"
#include "startmenu/StartMenuShell.h"
#include "sysutil/SystemInfo.h"
#include "tray/TrayForm.h"
#include "ui/Application.h"

#include "ScopedOverride.h"
#include "UITestUtil.h"
#include "UniqueHandle.h"

#include <gtest/gtest.h>

#include <knownfolders.h>
#include <shlobj.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

using namespace qmo;

namespace {

struct TCall {
    std::wstring Kind, Verb, File, Params;
};
std::vector<TCall> Calls;
INT_PTR RunResult = 42;

std::wstring Text(const wchar_t* s) { return s ? s : L"<null>"; }

INT_PTR RecordRun(const wchar_t* verb, const wchar_t* file, const wchar_t* params) {
    Calls.push_back({L"run", Text(verb), Text(file), Text(params)});
    return RunResult;
}

bool RecordIdList(SHELLEXECUTEINFOW& info) {
    std::wstring what;
    wchar_t path[MAX_PATH] = {};
    if (::SHGetPathFromIDListW(static_cast<PCIDLIST_ABSOLUTE>(info.lpIDList), path)) {
        what = path;
    } else {
        PIDLIST_ABSOLUTE computer = nullptr;
        if (SUCCEEDED(::SHGetKnownFolderIDList(FOLDERID_ComputerFolder, 0, nullptr, &computer))) {
            if (::ILIsEqual(computer, static_cast<PCIDLIST_ABSOLUTE>(info.lpIDList))) what = L"::Computer";
            ::CoTaskMemFree(computer);
        }
    }
    EXPECT_EQ(static_cast<ULONG>(SEE_MASK_IDLIST), info.fMask);
    EXPECT_EQ(SW_SHOWNORMAL, info.nShow);
    Calls.push_back({L"idlist", Text(info.lpVerb), what, L""});
    return true;
}

INT_PTR RecordUrl(const wchar_t* verb, const wchar_t* file, const wchar_t* params) {
    Calls.push_back({L"url", Text(verb), Text(file), Text(params)});
    return 42;
}

// What the fixture's controller asks about the taskbar; tests change it in the middle.
TPlacementSeam Placement;
// Whether the fixture's controller gives the search box a results view.
bool ResultsViews = true;

RECT FakeTaskbar{0, 760, 1280, 800};
bool FakeFindStartButton(RECT& button, RECT& parent) {
    button = {200, 760, 240, 800};
    parent = {0, 760, 1200, 800};
    return true;
}
bool FakeMonitor(POINT, RECT& monitor) {
    monitor = {0, 0, 1280, 800};
    return true;
}
bool FakeTaskbarPosition(UINT& edge, RECT& taskbar) {
    edge = ABE_BOTTOM;
    taskbar = FakeTaskbar;
    return true;
}

// A results view that records what the window asks of it; its list is a real tree, so keys in it
// take the same way as in the real one.
class TFakeResults : public TSearchResultsView {
public:
    explicit TFakeResults(HWND parent) {
        FList = std::make_unique<TVirtualDrawTree>();
        (void)FList->CreateIn(parent, 0, 0, ScaleX(252), ScaleY(455));
        FTree = FList->Handle();
        ++Alive;
    }
    ~TFakeResults() override {
        if (OnDestroy) OnDestroy();
        FList.reset();
        --Alive;
    }
    HWND ResultsTree() override { return FTree; }
    void SetSearchText(const std::wstring& text) override { Texts.push_back(text); }
    bool ActivateSelected() override { return Selected && ++Activated > 0; }
    bool HasSelectedRow() override { return Selected; }
    void SelectAdjacent(bool next) override { Moves.push_back(next); }

    static inline int Alive = 0;
    static inline bool Selected = false;
    static inline int Activated = 0;
    static inline std::vector<std::wstring> Texts;
    static inline std::vector<bool> Moves;
    static inline HWND LastTree = nullptr;
    static inline std::function<void()> OnDestroy;

private:
    HWND FTree;
    std::unique_ptr<TVirtualDrawTree> FList;
};

// A recent-programs file of the test's own, in the temporary folder.
std::wstring TempMRUFile(const wchar_t* name) {
    wchar_t temp[MAX_PATH];
    ::GetTempPathW(MAX_PATH, temp);
    return std::wstring(temp) + name;
}

// The recent-programs file, byte for byte.
void WriteMRUFile(const std::string& lines) {
    qmo::TKernelHandle f(
        ::CreateFileW(Settings->MRUFile.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    DWORD written = 0;
    ::WriteFile(f.Get(), lines.data(), static_cast<DWORD>(lines.size()), &written, nullptr);
}

std::unique_ptr<TSearchResultsView> NewFakeResults(TMRUList*, HWND parent) {
    if (!ResultsViews) return nullptr;
    auto view = std::make_unique<TFakeResults>(parent);
    TFakeResults::LastTree = view->ResultsTree();
    return view;
}

TStartMenuServices TestServices() {
    TStartMenuServices services;
    services.Placement = {[](RECT& button, RECT& parent) { return Placement.FindStartButton(button, parent); },
                          [](POINT point, RECT& monitor) { return Placement.MonitorRect(point, monitor); },
                          [](UINT& edge, RECT& taskbar) { return Placement.TaskbarPosition(edge, taskbar); }};
    services.Shell = {&RecordRun, &RecordIdList};
    services.NewResultsView = &NewFakeResults;
    return services;
}

class StartMenuFormTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // 64-bit Windows keeps ProgramFilesDir in the 32-bit registry view too; a Wine prefix without
        // 32-bit support does not, so the promoted products' folder would be unknown.
        HKEY key = nullptr;
        if (::RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Microsoft\\Windows\\CurrentVersion", 0, nullptr, 0,
                              KEY_QUERY_VALUE | KEY_SET_VALUE | KEY_WOW64_32KEY, nullptr, &key,
                              nullptr) == ERROR_SUCCESS) {
            if (::RegQueryValueExW(key, L"ProgramFilesDir", nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
                const wchar_t value[] = L"C:\\Program Files (x86)";
                ::RegSetValueExW(key, L"ProgramFilesDir", 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                                 sizeof(value));
            }
            ::RegCloseKey(key);
        }
        if (!Settings) InitializeProcessSettings();
        Application.Initialize();
        Application.OnException = [](const std::wstring& text) { Reported.push_back(text); };
    }
    void SetUp() override {
        ::RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Quilmo");
        Settings->SysOptButton = false;
        Calls.clear();
        Reported.clear();
        RunResult = 42;
        FakeTaskbar = {0, 760, 1280, 800};
        Placement = {&FakeFindStartButton, &FakeMonitor, &FakeTaskbarPosition};
        ResultsViews = true;
        TFakeResults::Selected = false;
        TFakeResults::Activated = 0;
        TFakeResults::Texts.clear();
        TFakeResults::Moves.clear();
        TFakeResults::OnDestroy = nullptr;
    }
    void TearDown() override {
        if (TForm* open = FController.OpenMenu()) {
            ::PostMessageW(open->Handle(), WM_CLOSE, 0, 0);
            uitest::PumpUntil([this] { return FController.OpenMenu() == nullptr; }, 5000);
        }
        ::RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Quilmo");
    }

    TStartMenuForm* Open() {
        auto* form = static_cast<TStartMenuForm*>(FController.Open());
        uitest::PumpUntil([form] { return form->Activated(); }, 3000);
        return form;
    }
    bool Closed() {
        return uitest::PumpUntil([this] { return FController.OpenMenu() == nullptr; }, 5000);
    }
    static void Click(TStartMenuForm* form, TAlphaButton& button) {
        const LPARAM at = MAKELPARAM(button.Left() + button.Width() / 2, button.Top() + button.Height() / 2);
        ::SendMessageW(form->Handle(), WM_MOUSEMOVE, 0, at);
        ::SendMessageW(form->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, at);
        ::SendMessageW(form->Handle(), WM_LBUTTONUP, 0, at);
    }
    static void Key(HWND wnd, WORD key, bool alt = false) {
        ::SendMessageW(wnd, alt ? WM_SYSKEYDOWN : WM_KEYDOWN, key, alt ? (1 << 29) : 0);
    }
    static void Shift(bool down) {
        BYTE state[256] = {};
        ::GetKeyboardState(state);
        state[VK_SHIFT] = down ? 0x80 : 0;
        ::SetKeyboardState(state);
    }
    // A press and release on the box's button, as the mouse makes them (the box captures the mouse).
    static void ClickButtonOf(TButtonedEdit& box, int dx = 0) {
        const RECT r = box.RightButtonRect();
        const LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        ::SendMessageW(box.Handle(), WM_LBUTTONDOWN, MK_LBUTTON, at);
        ::SendMessageW(box.Handle(), WM_LBUTTONUP, 0, MAKELPARAM((r.left + r.right) / 2 + dx, (r.top + r.bottom) / 2));
    }
    // The box's button as the box paints it.
    static std::vector<uint32_t> ButtonPixels(TButtonedEdit& box) {
        const RECT r = box.RightButtonRect();
        RECT client{};
        ::GetClientRect(box.Handle(), &client);
        BITMAPINFO bi{};
        bi.bmiHeader = {sizeof(bi.bmiHeader), client.right, -client.bottom, 1, 32, BI_RGB};
        void* bits = nullptr;
        qmo::TGdiBitmap bitmap(::CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0));
        qmo::TMemoryDC dc(::CreateCompatibleDC(nullptr));
        qmo::TSelectObject select(dc.Get(), bitmap.Get());
        ::SendMessageW(box.Handle(), WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc.Get()), PRF_CLIENT);
        ::GdiFlush();
        std::vector<uint32_t> pixels;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                pixels.push_back(static_cast<const uint32_t*>(bits)[y * client.right + x] & 0xFFFFFF);
        return pixels;
    }
    static void Type(HWND wnd, wchar_t ch) {
        ::SendMessageW(wnd, WM_KEYDOWN, ch >= L'a' && ch <= L'z' ? ch - 32 : ch, 0);
        ::SendMessageW(wnd, WM_CHAR, ch, 0);
    }

    static inline std::vector<std::wstring> Reported;
    // Put back only after TearDown has closed the menu that uses it; the tests that go round
    // TearDown and SetUp for each case keep it all along.
    qmo::TScopedOverride<TOpenUrlShellCall> FUrlCall{Settings->OpenUrlCall, &RecordUrl};
    TStartMenuController FController{TestServices()};
};

TEST_F(StartMenuFormTest, OpensNextToTheStartButtonAndClosesWhenDeactivated) {
    TStartMenuForm* form = Open();
    ASSERT_NE(nullptr, form->Handle());
    EXPECT_EQ(form->Handle(), ::FindWindowW(L"TStartMenuForm", L"StartMenuForm"));
    EXPECT_TRUE(::IsWindowVisible(form->Handle()));
    RECT window{}, client{};
    ::GetWindowRect(form->Handle(), &window);
    ::GetClientRect(form->Handle(), &client);
    EXPECT_EQ(ScaleX(412), client.right);
    EXPECT_EQ(ScaleY(522), client.bottom);
    EXPECT_EQ(200, window.left);
    EXPECT_EQ(760, window.bottom);
    EXPECT_EQ(200, form->AnchorX());
    EXPECT_EQ(0, ::GetWindowLongW(form->Handle(), GWL_EXSTYLE) & WS_EX_TOPMOST);
    EXPECT_NE(nullptr, form->RecentList());
    EXPECT_TRUE(form->Activated());
    EXPECT_EQ(form->Parts().SearchBox.Handle(), ::GetFocus());
    EXPECT_EQ(L"Search programs, files and the Web", form->CueText()); // WEBSEARCH "1" in the built-in settings
    EXPECT_EQ(form->CueText(), form->Parts().SearchBox.Text());
    EXPECT_TRUE(form->ShowsCue());
    EXPECT_EQ(0, form->Parts().SearchBox.RightButtonImageIndex());
    EXPECT_TRUE(form->Button(TMenuButton::Review).Visible()); // INSTALL_DATE missing
    EXPECT_EQ(L"Help and Support", form->Button(TMenuButton::HelpAndSupport).Caption());
    EXPECT_EQ(L"", form->Button(TMenuButton::Documents).ImageName());
    EXPECT_EQ(ScaleX(8), form->Parts().LeftPanel.BoundsRect().left);

    // Another window takes the activation: the menu closes, frees itself and clears the references.
    HWND other = ::CreateWindowExW(0, L"STATIC", L"other", WS_POPUP | WS_VISIBLE, 600, 100, 50, 50, nullptr, nullptr,
                                   nullptr, nullptr);
    ::SetForegroundWindow(other);
    ::SetActiveWindow(other);
    EXPECT_TRUE(Closed());
    EXPECT_EQ(nullptr, ::FindWindowW(L"TStartMenuForm", nullptr));
    ::DestroyWindow(other);
}

TEST_F(StartMenuFormTest, FlushAgainstWinesTaskbar) {
    Placement = SystemPlacementSeam();
    HWND tray = ::FindWindowW(L"Shell_TrayWnd", nullptr);
    if (!tray || !::IsWindowVisible(tray)) GTEST_SKIP() << "no desktop taskbar in this session";
    RECT taskbar{};
    ::GetWindowRect(tray, &taskbar);
    TStartMenuForm* form = Open();
    RECT window{};
    ::GetWindowRect(form->Handle(), &window);
    EXPECT_EQ(taskbar.top, window.bottom); // 780 on the 1280 x 800 desktop: on it, not over it
    EXPECT_EQ(taskbar.left, window.left); // no deskband start button: the taskbar's start
}

TEST_F(StartMenuFormTest, TaskbarOnTheLeft) {
    FakeTaskbar = {0, 0, 60, 800};
    Placement.FindStartButton = [](RECT& button, RECT& parent) {
        button = {0, 600, 60, 640};
        parent = {0, 0, 60, 700};
        return true;
    };
    Placement.TaskbarPosition = [](UINT& edge, RECT& taskbar) {
        edge = ABE_LEFT;
        taskbar = FakeTaskbar;
        return true;
    };
    TStartMenuForm* form = Open();
    RECT window{};
    ::GetWindowRect(form->Handle(), &window);
    EXPECT_EQ(60, window.left);
    EXPECT_EQ(800, window.bottom); // the button is in the lower half: clamped to the monitor
}

TEST_F(StartMenuFormTest, ButtonCommands) {
    struct TCase {
        TMenuButton Button;
        bool Closes;
        TCall Expected;
    };
    const std::wstring profile = [] {
        wchar_t* p = nullptr;
        ::SHGetKnownFolderPath(FOLDERID_Profile, 0, nullptr, &p);
        std::wstring s = p ? p : L"";
        ::CoTaskMemFree(p);
        return s;
    }();
    const TCase cases[] = {
        {TMenuButton::PersonalFolder, false, {L"idlist", L"open", profile, L""}},
        {TMenuButton::Computer, true, {L"idlist", L"open", L"::Computer", L""}},
        {TMenuButton::ControlPanel, true, {L"run", L"open", L"control.exe", L"<null>"}},
        {TMenuButton::DevicesAndPrinters,
         true,
         {L"run", L"open", L"control.exe", L"/name Microsoft.DevicesAndPrinters"}},
        {TMenuButton::DefaultPrograms, true, {L"run", L"open", L"control.exe", L"/name Microsoft.DefaultPrograms"}},
        {TMenuButton::Support24x7,
         true,
         {L"url", L"open", Settings->FillUrlPlaceholders(Settings->GetURL24x7LP()), L"<null>"}},
        {TMenuButton::OnlineBackup,
         true,
         {L"url", L"open", Settings->FillUrlPlaceholders(Settings->GetURLHYBLP()), L"<null>"}},
        {TMenuButton::Review,
         false,
         {L"url", L"open", L"iexplore.exe", Settings->FillUrlPlaceholders(Settings->GetURLReview())}},
    };
    for (const TCase& c : cases) {
        Calls.clear();
        TStartMenuForm* form = Open();
        Click(form, form->Button(c.Button));
        if (c.Closes) {
            EXPECT_TRUE(Closed()) << form->Button(c.Button).Caption();
        } else {
            uitest::PumpUntil([] { return false; }, 200);
            EXPECT_NE(nullptr, FController.OpenMenu()) << form->Button(c.Button).Caption();
        }
        ASSERT_EQ(1u, Calls.size()) << form->Button(c.Button).Caption();
        EXPECT_EQ(c.Expected.Kind, Calls[0].Kind);
        EXPECT_EQ(c.Expected.Verb, Calls[0].Verb);
        EXPECT_EQ(c.Expected.File, Calls[0].File);
        EXPECT_EQ(c.Expected.Params, Calls[0].Params);
        TearDown();
        SetUp();
    }
}

TEST_F(StartMenuFormTest, LibrariesThatDoNotResolveOpenNothingAndLeaveTheMenuOpen) {
    TStartMenuForm* form = Open();
    Click(form, form->Button(TMenuButton::Documents)); // Wine has no Documents library
    uitest::PumpUntil([] { return false; }, 200);
    EXPECT_NE(nullptr, FController.OpenMenu());
    for (const TCall& call : Calls) EXPECT_NE(L"idlist", call.Kind) << call.File;
}

TEST_F(StartMenuFormTest, HelpAndSupportReportsAMissingHelpPane) {
    TStartMenuForm* form = Open();
    Click(form, form->Button(TMenuButton::HelpAndSupport)); // Wine has no help pane server
    EXPECT_EQ(1u, Reported.size());
    EXPECT_TRUE(Calls.empty());
}

TEST_F(StartMenuFormTest, InstalledPromotedProductIsRun) {
    std::wstring folder = GetProgramFilesFromRegistry();
    ASSERT_FALSE(folder.empty());
    const std::wstring dir = folder + L"Wardex", exe = dir + L"\\Wardex.exe";
    ::CreateDirectoryW(dir.c_str(), nullptr);
    ::CloseHandle(::CreateFileW(exe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    TStartMenuForm* form = Open();
    Click(form, form->Button(TMenuButton::PCProtection));
    EXPECT_TRUE(Closed());
    ::DeleteFileW(exe.c_str());
    ::RemoveDirectoryW(dir.c_str());
    ASSERT_EQ(1u, Calls.size());
    EXPECT_EQ(L"run", Calls[0].Kind);
    EXPECT_EQ(L"<null>", Calls[0].Verb);
    EXPECT_EQ(exe, Calls[0].File);
    EXPECT_EQ(L"<null>", Calls[0].Params);
}

TEST_F(StartMenuFormTest, HighlightedButtonsAndSysOptButton) {
    Settings->WriteUserValue(L"HIGHLIGHTEDBTNS", L"1");
    Settings->SetInstallDate(1e9); // far in the future: no review button
    Settings->SysOptButton = true;
    TStartMenuForm* form = Open();
    EXPECT_FALSE(form->Button(TMenuButton::Review).Visible());
    EXPECT_EQ(L"Veroro Vuvadidev", form->Button(TMenuButton::Support24x7).Caption());
    EXPECT_EQ(L"HBTN_NORMAL_SO", form->Button(TMenuButton::Support24x7).ImageName());
    EXPECT_EQ(L"HBTN_OVER_SO", form->Button(TMenuButton::Support24x7).ImageNameHot());
    EXPECT_EQ(L"HBTN_NORMAL_HYB", form->Button(TMenuButton::OnlineBackup).ImageName());
    EXPECT_EQ(L"HBTN_OVER_WD", form->Button(TMenuButton::PCProtection).ImageNameHot());
    EXPECT_EQ(ScaleX(40), form->Button(TMenuButton::PCProtection).EdgeMargins().Left);
    EXPECT_TRUE(form->Button(TMenuButton::OnlineBackup).Font.Bold());
    EXPECT_EQ(L"Segoe UI", form->Button(TMenuButton::OnlineBackup).Font.Name());
    EXPECT_EQ(L"", form->Button(TMenuButton::HelpAndSupport).ImageName());

    Click(form, form->Button(TMenuButton::Support24x7));
    EXPECT_TRUE(Closed());
    ASSERT_EQ(1u, Calls.size());
    EXPECT_EQ(Settings->FillUrlPlaceholders(Settings->GetURLSOLP()), Calls[0].File);
    Settings->DeleteValue(L"INSTALL_DATE");
}

TEST_F(StartMenuFormTest, PlainButtonsShowOnlyTheHotPicture) {
    TStartMenuForm* form = Open();
    EXPECT_EQ(L"24x7 Support", form->Button(TMenuButton::Support24x7).Caption());
    EXPECT_EQ(L"", form->Button(TMenuButton::Support24x7).ImageName());
    const LPARAM at =
        MAKELPARAM(form->Button(TMenuButton::Music).Left() + 5, form->Button(TMenuButton::Music).Top() + 5);
    ::SendMessageW(form->Handle(), WM_MOUSEMOVE, 0, at);
    EXPECT_TRUE(form->Button(TMenuButton::Music).Hot());
    ::UpdateWindow(form->Handle());
    EXPECT_EQ(L"BTN_OVER", form->Button(TMenuButton::Music).CurrentImage());
    ::SendMessageW(
        form->Handle(), WM_MOUSEMOVE, 0,
        MAKELPARAM(form->Button(TMenuButton::ShutDown).Left() + 5, form->Button(TMenuButton::ShutDown).Top() + 5));
    EXPECT_FALSE(form->Button(TMenuButton::Music).Hot());
    ::UpdateWindow(form->Handle());
    EXPECT_EQ(L"BTN_SHUTDOWN_OVER", form->Button(TMenuButton::ShutDown).CurrentImage());
    EXPECT_EQ(L"BTN_ARROW", form->Button(TMenuButton::ShutDownArrow).CurrentImage());
}

// The background: the colour at the top and bottom edges, dark grey in the middle, a black frame
// and a grey one round the left panel; drawn again for a new colour, and GDI+ is not kept loaded
// for it afterwards.
TEST_F(StartMenuFormTest, BackgroundGradientAndFrames) {
    TStartMenuForm* form = Open();
    RECT client{};
    ::GetClientRect(form->Handle(), &client);
    const int w = client.right, h = client.bottom;
    auto paintedPixels = [&] {
        BITMAPINFO bi{};
        bi.bmiHeader = {sizeof(bi.bmiHeader), w, -h, 1, 32, BI_RGB};
        void* bits = nullptr;
        qmo::TGdiBitmap bitmap(::CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0));
        qmo::TMemoryDC dc(::CreateCompatibleDC(nullptr));
        qmo::TSelectObject select(dc.Get(), bitmap.Get());
        ::SendMessageW(form->Handle(), WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc.Get()), PRF_CLIENT);
        ::GdiFlush();
        const auto* p = static_cast<const uint32_t*>(bits);
        return std::vector<uint32_t>(p, p + static_cast<size_t>(w) * h);
    };
    auto similar = [](uint32_t pixel, uint32_t rgb) {
        for (int shift : {0, 8, 16})
            if (std::abs(static_cast<int>((pixel >> shift) & 0xFF) - static_cast<int>((rgb >> shift) & 0xFF)) > 4)
                return false;
        return true;
    };
    const int x = w - 3; // right of the buttons
    for (const uint32_t colour : {0xFF3366CCu, 0xFFCC6633u}) {
        form->SetColorizationColor(colour);
        const std::vector<uint32_t> px = paintedPixels();
        const uint32_t rgb = colour & 0xFFFFFF;
        EXPECT_TRUE(similar(px[1 * w + x], rgb)) << std::hex << px[1 * w + x];
        EXPECT_TRUE(similar(px[(h / 2) * w + x], 0x191919)) << std::hex << px[(h / 2) * w + x];
        EXPECT_TRUE(similar(px[(h - 2) * w + x], rgb)) << std::hex << px[(h - 2) * w + x];
        for (const int at : {0, w - 1, (h - 1) * w, h * w - 1, (h / 3) * w, (h / 3) * w + w - 1})
            EXPECT_EQ(0u, px[at] & 0xFFFFFF) << at;
        const int fx = ScaleX(8) - 1, fy = ScaleY(8) - 1;
        EXPECT_EQ(0x646464u, px[(fy + 100) * w + fx] & 0xFFFFFF);
        EXPECT_EQ(0x646464u, px[fy * w + fx + 100] & 0xFFFFFF);
        EXPECT_EQ(nullptr, ::GetModuleHandleW(L"gdiplus.dll"));
    }
}

// The menu is drawn at its opening in one picture for all its windows; it must look exactly as
// each window's own paint draws it, and leave nothing for a later paint.
TEST_F(StartMenuFormTest, OpensFullyPaintedAsEachWindowPaintsItself) {
    qmo::TScopedOverride mruFile(Settings->MRUFile, TempMRUFile(L"qmo-composed-mru.dat"));
    WriteMRUFile("C:\\windows\\notepad.exe>3\r\nC:\\windows\\regedit.exe>1\r\n");
    TStartMenuForm* form = Open();
    ASSERT_TRUE(form->RecentView());
    const HWND windows[] = {form->Handle(), form->Parts().LeftPanel.Handle(), form->RecentView()->Tree.Handle(),
                            form->Parts().AllProgramsRow.Handle(), form->Parts().SearchBox.Handle()};
    for (HWND wnd : windows) EXPECT_FALSE(::GetUpdateRect(wnd, nullptr, FALSE)) << wnd;

    RECT client{};
    ::GetClientRect(form->Handle(), &client);
    // The caret blinks in the search box; it stays out of both pictures.
    ::HideCaret(form->Parts().SearchBox.Handle());
    const std::vector<uint32_t> opened = uitest::ClientPixels(form->Handle());
    ::RedrawWindow(form->Handle(), nullptr, nullptr,
                   RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
    const std::vector<uint32_t> repainted = uitest::ClientPixels(form->Handle());
    ASSERT_EQ(repainted.size(), opened.size());
    size_t differing = 0, first = 0;
    for (size_t i = 0; i < opened.size(); ++i)
        if (opened[i] != repainted[i] && differing++ == 0) first = i;
    EXPECT_EQ(0u, differing) << "first at (" << first % client.right << ", " << first / client.right << ")";
    ::ShowCaret(form->Parts().SearchBox.Handle());
    ::PostMessageW(form->Handle(), WM_CLOSE, 0, 0);
    EXPECT_TRUE(Closed());
    ::DeleteFileW(Settings->MRUFile.c_str());
}

TEST_F(StartMenuFormTest, SearchBoxCueAndTyping) {
    TStartMenuForm* form = Open();
    HWND box = form->Parts().SearchBox.Handle();

    // Alt with a key leaves the cue in place.
    Key(box, 'S', true);
    EXPECT_TRUE(form->ShowsCue());
    EXPECT_EQ(form->CueText(), form->Parts().SearchBox.Text());
    EXPECT_EQ(nullptr, form->ResultsView());

    // A click into the cue empties the box without opening results.
    ::SendMessageW(box, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    ::SendMessageW(box, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    EXPECT_FALSE(form->ShowsCue());
    EXPECT_EQ(L"", form->Parts().SearchBox.Text());
    EXPECT_EQ(nullptr, form->ResultsView());

    // Typing opens the results in the left panel and passes every change on; the glass becomes
    // the cross.
    const std::vector<uint32_t> glass = ButtonPixels(form->Parts().SearchBox);
    Type(box, L'n');
    ASSERT_NE(nullptr, form->ResultsView());
    EXPECT_EQ(form->Parts().LeftPanel.Handle(), ::GetParent(TFakeResults::LastTree));
    EXPECT_EQ(1, form->Parts().SearchBox.RightButtonImageIndex());
    const std::vector<uint32_t> cross = ButtonPixels(form->Parts().SearchBox);
    EXPECT_NE(glass, cross);
    Type(box, L'o');
    EXPECT_EQ((std::vector<std::wstring>{L"n", L"no"}), TFakeResults::Texts);
    EXPECT_EQ(L"no", form->Parts().SearchBox.Text());

    // Up and Down move the selection only when a row is selected.
    Key(box, VK_DOWN);
    EXPECT_TRUE(TFakeResults::Moves.empty());
    TFakeResults::Selected = true;
    Key(box, VK_DOWN);
    Key(box, VK_UP);
    EXPECT_EQ((std::vector<bool>{true, false}), TFakeResults::Moves);
    TFakeResults::Selected = false;

    // Deleting the text closes the results and brings the cue back.
    Type(box, L'\b');
    Type(box, L'\b');
    EXPECT_EQ(nullptr, form->ResultsView());
    EXPECT_EQ(0, TFakeResults::Alive);
    EXPECT_TRUE(form->ShowsCue());
    EXPECT_EQ(form->CueText(), form->Parts().SearchBox.Text());
    EXPECT_EQ(0, form->Parts().SearchBox.RightButtonImageIndex());
    EXPECT_EQ(glass, ButtonPixels(form->Parts().SearchBox));

    // A typed first character becomes the text.
    Type(box, L'q');
    EXPECT_FALSE(form->ShowsCue());
    EXPECT_EQ(L"q", form->Parts().SearchBox.Text());
    ASSERT_NE(nullptr, form->ResultsView());

    // The cross closes the results (a press let go away from it does not); after a click into
    // the box the glass opens them with the empty text.
    ClickButtonOf(form->Parts().SearchBox, -50);
    EXPECT_NE(nullptr, form->ResultsView());
    EXPECT_EQ(L"q", form->Parts().SearchBox.Text());
    ClickButtonOf(form->Parts().SearchBox);
    EXPECT_EQ(nullptr, form->ResultsView());
    EXPECT_TRUE(form->ShowsCue());
    ::SendMessageW(box, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    ::SendMessageW(box, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    TFakeResults::Texts.clear();
    ClickButtonOf(form->Parts().SearchBox);
    ASSERT_NE(nullptr, form->ResultsView());
    EXPECT_EQ((std::vector<std::wstring>{L""}), TFakeResults::Texts);
    EXPECT_EQ(1, form->Parts().SearchBox.RightButtonImageIndex());
}

TEST_F(StartMenuFormTest, EscapeClosesResultsThenTheMenu) {
    TStartMenuForm* form = Open();
    HWND box = form->Parts().SearchBox.Handle();
    Type(box, L'x');
    ASSERT_NE(nullptr, form->ResultsView());
    Key(box, VK_ESCAPE);
    ::SendMessageW(box, WM_CHAR, 27, 0);
    EXPECT_EQ(nullptr, form->ResultsView());
    EXPECT_TRUE(form->ShowsCue());
    uitest::PumpUntil([] { return false; }, 100);
    ASSERT_NE(nullptr, FController.OpenMenu());
    Key(box, VK_ESCAPE);
    EXPECT_TRUE(Closed());
}

TEST_F(StartMenuFormTest, EnterWithoutASelectedRowRunsTheTextThenSearchesTheWeb) {
    TStartMenuForm* form = Open();
    HWND box = form->Parts().SearchBox.Handle();
    Type(box, L'z');
    RunResult = 2; // not found
    Key(box, VK_RETURN);
    EXPECT_TRUE(Closed());
    ASSERT_EQ(2u, Calls.size());
    EXPECT_EQ(L"run", Calls[0].Kind);
    EXPECT_EQ(L"<null>", Calls[0].Verb);
    EXPECT_EQ(L"z", Calls[0].File);
    EXPECT_EQ(L"url", Calls[1].Kind);
    EXPECT_EQ(Settings->FillUrlPlaceholders(GetSearchURL(L"z")), Calls[1].File);
}

TEST_F(StartMenuFormTest, EnterActivatesTheSelectedRow) {
    TStartMenuForm* form = Open();
    Type(form->Parts().SearchBox.Handle(), L'z');
    TFakeResults::Selected = true;
    Key(form->Parts().SearchBox.Handle(), VK_RETURN);
    EXPECT_EQ(1, TFakeResults::Activated);
    EXPECT_TRUE(Calls.empty());
}

TEST_F(StartMenuFormTest, TypingWithoutASearchViewKeepsTheTypingLook) {
    ResultsViews = false;
    TStartMenuForm* form = Open();
    Type(form->Parts().SearchBox.Handle(), L'a');
    EXPECT_FALSE(form->ShowsCue());
    EXPECT_EQ(L"a", form->Parts().SearchBox.Text());
    EXPECT_EQ(nullptr, form->ResultsView());
    Key(form->Parts().SearchBox.Handle(), VK_ESCAPE);
    EXPECT_TRUE(Closed());
}

TEST_F(StartMenuFormTest, OpensOnRecentProgramsAndTheRowSwitchesToAllPrograms) {
    // A recent-programs file naming two programs that exist and one that does not.
    qmo::TScopedOverride mruFile(Settings->MRUFile, TempMRUFile(L"qmo-lists-mru.dat"));
    WriteMRUFile("C:\\windows\\notepad.exe>3\r\nC:\\missing.lnk>2\r\nC:\\windows\\regedit.exe>1\r\n");
    // And a program in the user's Start menu.
    TStartMenuForm* form = Open();
    const std::wstring shortcut = form->UserProgramsFolder() + L"Qmo Lists Test.lnk";
    qmo::TKernelHandle f(::CreateFileW(shortcut.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    f.Reset();
    ::PostMessageW(form->Handle(), WM_CLOSE, 0, 0);
    ASSERT_TRUE(Closed());

    form = Open();
    ASSERT_TRUE(form->RecentView());
    TVirtualDrawTree& recent = form->RecentView()->Tree;
    EXPECT_TRUE(form->ShowingRecent());
    EXPECT_EQ(form->Parts().LeftPanel.Handle(), ::GetParent(recent.Handle()));
    EXPECT_TRUE(::IsWindowVisible(recent.Handle()));
    EXPECT_FALSE(::IsWindowVisible(form->Parts().Programs.Handle()));
    EXPECT_EQ(2u, recent.RootNodeCount());

    // A click on the row shows All Programs, filled by the loaders in the background.
    ::SendMessageW(form->Parts().AllProgramsRow.Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 10));
    ::SendMessageW(form->Parts().AllProgramsRow.Handle(), WM_LBUTTONUP, 0, MAKELPARAM(20, 10));
    EXPECT_FALSE(form->ShowingRecent());
    EXPECT_TRUE(::IsWindowVisible(form->Parts().Programs.Handle()));
    EXPECT_FALSE(::IsWindowVisible(recent.Handle()));
    EXPECT_EQ(form->Parts().LeftPanel.Handle(), ::GetParent(recent.Handle())); // hidden in its place
    auto lists = [](TStartMenuForm* f, const wchar_t* name) {
        for (PVirtualNode n = f->Parts().Programs.GetFirst(); n; n = TVirtualDrawTree::NextSibling(n))
            if (TVirtualDrawTree::GetNodeData<TStartMenuItem>(n)->DisplayName == name) return true;
        return false;
    };
    EXPECT_TRUE(uitest::PumpUntil([&] { return form->ProgramsListed() && lists(form, L"Qmo Lists Test"); }, 5000));
    EXPECT_EQ(form->Parts().SearchBox.Handle(), ::GetFocus());

    // And back.
    ::SendMessageW(form->Parts().AllProgramsRow.Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 10));
    ::SendMessageW(form->Parts().AllProgramsRow.Handle(), WM_LBUTTONUP, 0, MAKELPARAM(20, 10));
    EXPECT_TRUE(form->ShowingRecent());
    EXPECT_TRUE(::IsWindowVisible(recent.Handle()));

    ::PostMessageW(form->Handle(), WM_CLOSE, 0, 0);
    EXPECT_TRUE(Closed());

    // The program is removed while the menu is closed: the next opening lists without it (the
    // rows kept from this opening are dropped at the change). The change notification comes
    // asynchronously, within milliseconds as a rule, later on a loaded machine; a person takes
    // longer to reopen the menu.
    ::DeleteFileW(shortcut.c_str());
    EXPECT_TRUE(uitest::PumpUntil([] { return !TProgramsModel::Instance().Current(); }, 5000));
    form = Open();
    ::SendMessageW(form->Parts().AllProgramsRow.Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 10));
    ::SendMessageW(form->Parts().AllProgramsRow.Handle(), WM_LBUTTONUP, 0, MAKELPARAM(20, 10));
    EXPECT_TRUE(uitest::PumpUntil([&] { return form->ProgramsListed(); }, 5000));
    EXPECT_FALSE(lists(form, L"Qmo Lists Test"));
    ::PostMessageW(form->Handle(), WM_CLOSE, 0, 0);
    EXPECT_TRUE(Closed());
    ::DeleteFileW(Settings->MRUFile.c_str());
}

// The resident program makes the next opening's window while no menu is open. It waits hidden
// and untitled, and the opening that takes it finds what a window made then would find: the
// recent programs, settings and taskbar as they are now, an empty search box with its cue and the
// focus in it, nothing left of what was typed in the window before.
TEST_F(StartMenuFormTest, AWindowMadeAheadOpensAsIfMadeThen) {
    qmo::TScopedOverride mruFile(Settings->MRUFile, TempMRUFile(L"qmo-ready-mru.dat"));
    WriteMRUFile("C:\\windows\\notepad.exe>3\r\n");
    struct TReady {
        explicit TReady(TStartMenuController& controller) : Controller(controller) { Controller.KeepReady(true); }
        ~TReady() { Controller.KeepReady(false); }
        TStartMenuController& Controller;
    } ready(FController);
    auto waiting = [] { return ::FindWindowW(L"TStartMenuForm", L""); };
    ASSERT_TRUE(uitest::PumpUntil([&] { return waiting() != nullptr; }, 5000));
    const HWND made = waiting();
    EXPECT_FALSE(::IsWindowVisible(made));
    EXPECT_EQ(nullptr, ::FindWindowW(L"TStartMenuForm", L"StartMenuForm"));
    EXPECT_EQ(nullptr, FController.OpenMenu());

    // Meanwhile a program is started elsewhere, the taskbar moves and a setting the menu does
    // not show is written.
    WriteMRUFile("C:\\windows\\notepad.exe>3\r\nC:\\windows\\regedit.exe>1\r\n");
    Settings->WriteUserValue(L"LAST_HIT", L"46000");
    FakeTaskbar = {0, 700, 1280, 740};
    Placement.FindStartButton = [](RECT& button, RECT& parent) {
        button = {300, 700, 340, 740};
        parent = {0, 700, 1200, 740};
        return true;
    };

    TStartMenuForm* form = Open();
    EXPECT_EQ(made, form->Handle());
    EXPECT_EQ(made, ::FindWindowW(L"TStartMenuForm", L"StartMenuForm"));
    EXPECT_TRUE(::IsWindowVisible(made));
    ASSERT_NE(nullptr, form->RecentList());
    EXPECT_EQ(2, form->RecentList()->Count());
    ASSERT_TRUE(form->RecentView());
    EXPECT_TRUE(form->ShowingRecent());
    EXPECT_EQ(2u, form->RecentView()->Tree.RootNodeCount());
    EXPECT_EQ(L"Search programs, files and the Web", form->CueText());
    EXPECT_EQ(form->CueText(), form->Parts().SearchBox.Text());
    EXPECT_TRUE(form->ShowsCue());
    EXPECT_EQ(form->Parts().SearchBox.Handle(), ::GetFocus());
    RECT window{};
    ::GetWindowRect(made, &window);
    EXPECT_EQ(300, window.left);
    EXPECT_EQ(700, window.bottom);

    // Typed into and closed: the next window is made, and opens clean.
    Type(form->Parts().SearchBox.Handle(), L'n');
    EXPECT_FALSE(form->ShowsCue());
    EXPECT_EQ(1, TFakeResults::Alive);
    ::PostMessageW(form->Handle(), WM_CLOSE, 0, 0);
    ASSERT_TRUE(Closed());
    ASSERT_TRUE(uitest::PumpUntil([&] { return waiting() != nullptr; }, 5000));
    form = Open();
    EXPECT_EQ(waiting(), nullptr);
    EXPECT_TRUE(form->ShowsCue());
    EXPECT_EQ(form->CueText(), form->Parts().SearchBox.Text());
    EXPECT_EQ(0, TFakeResults::Alive);
    EXPECT_EQ(nullptr, form->ResultsView());
    EXPECT_TRUE(form->ShowingRecent());
    EXPECT_EQ(form->Parts().SearchBox.Handle(), ::GetFocus());
    ::PostMessageW(form->Handle(), WM_CLOSE, 0, 0);
    ASSERT_TRUE(Closed());

    // Settings the menu shows change while the next window waits: the opening makes a new one
    // that shows them.
    ASSERT_TRUE(uitest::PumpUntil([&] { return waiting() != nullptr; }, 5000));
    Settings->WriteUserValue(L"WEBSEARCH", L"0");
    Settings->WriteUserValue(L"HIGHLIGHTEDBTNS", L"1");
    form = Open();
    EXPECT_EQ(nullptr, waiting());
    EXPECT_EQ(L"Search programs and files", form->CueText());
    EXPECT_EQ(form->CueText(), form->Parts().SearchBox.Text());
    EXPECT_EQ(L"HBTN_NORMAL_HYB", form->Button(TMenuButton::OnlineBackup).ImageName());
    EXPECT_EQ(form->Parts().SearchBox.Handle(), ::GetFocus());
    ::PostMessageW(form->Handle(), WM_CLOSE, 0, 0);
    ASSERT_TRUE(Closed());

    // Turned off, the waiting window goes.
    ASSERT_TRUE(uitest::PumpUntil([&] { return waiting() != nullptr; }, 5000));
    FController.KeepReady(false);
    EXPECT_EQ(nullptr, ::FindWindowW(L"TStartMenuForm", nullptr));
    ::DeleteFileW(Settings->MRUFile.c_str());
}

// What a window made ahead shows is taken again at the opening where it may have changed while
// the window waited: a recent program's name from its folder's desktop.ini, and the system's
// colours (a window made with the old ones is made again).
class TMadeAhead {
public:
    explicit TMadeAhead(TStartMenuController& controller) : FController(controller) { FController.KeepReady(true); }
    ~TMadeAhead() { FController.KeepReady(false); }
    static HWND Waiting() { return ::FindWindowW(L"TStartMenuForm", L""); }
    static bool Ready() {
        return uitest::PumpUntil([] { return Waiting() != nullptr; }, 5000);
    }

private:
    TStartMenuController& FController;
};

std::vector<std::wstring> RecentCaptions(TStartMenuForm* form) {
    std::vector<std::wstring> captions;
    if (!form->RecentView()) return captions;
    TVirtualDrawTree& tree = form->RecentView()->Tree;
    for (PVirtualNode n = tree.GetFirst(); n; n = TVirtualDrawTree::NextSibling(n))
        captions.push_back(TVirtualDrawTree::GetNodeData<TMRUMenuItem>(n)->Caption);
    return captions;
}

TEST_F(StartMenuFormTest, ALocalizedNameAddedWhileClosedShowsAtTheNextOpening) {
    wchar_t temp[MAX_PATH];
    ::GetTempPathW(MAX_PATH, temp);
    const std::wstring folder = std::wstring(temp) + L"qmo-fresh-names\\";
    const std::wstring program = folder + L"Tool.exe", ini = folder + L"desktop.ini";
    ::CreateDirectoryW(folder.c_str(), nullptr);
    ::SetFileAttributesW(ini.c_str(), FILE_ATTRIBUTE_NORMAL);
    ::DeleteFileW(ini.c_str());
    {
        qmo::TKernelHandle f(::CreateFileW(program.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
        ASSERT_TRUE(f);
    }
    qmo::TScopedOverride mruFile(Settings->MRUFile, TempMRUFile(L"qmo-fresh-names-mru.dat"));
    char narrow[MAX_PATH * 2] = {};
    ::WideCharToMultiByte(CP_ACP, 0, program.c_str(), -1, narrow, sizeof(narrow), nullptr, nullptr);
    WriteMRUFile(std::string(narrow) + ">3\r\n");

    TMadeAhead ready(FController);
    ASSERT_TRUE(TMadeAhead::Ready());
    TStartMenuForm* form = Open();
    EXPECT_EQ((std::vector<std::wstring>{L"Tool"}), RecentCaptions(form));
    ::PostMessageW(form->Handle(), WM_CLOSE, 0, 0);
    ASSERT_TRUE(Closed());

    // The next window waits with the rows it was made with; then the folder gets its name.
    ASSERT_TRUE(TMadeAhead::Ready());
    const HWND made = TMadeAhead::Waiting();
    const std::wstring text = L"\xFEFF[LocalizedFileNames]\r\nTool.exe=Fresh Tool\r\n";
    {
        qmo::TKernelHandle f(::CreateFileW(ini.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
        DWORD written = 0;
        ASSERT_TRUE(
            ::WriteFile(f.Get(), text.data(), static_cast<DWORD>(text.size() * sizeof(wchar_t)), &written, nullptr));
    }
    ASSERT_TRUE(::SetFileAttributesW(folder.c_str(), FILE_ATTRIBUTE_SYSTEM));
    form = Open();
    EXPECT_EQ(made, form->Handle());
    EXPECT_EQ((std::vector<std::wstring>{L"Fresh Tool"}), RecentCaptions(form));
    ::PostMessageW(form->Handle(), WM_CLOSE, 0, 0);
    ASSERT_TRUE(Closed());

    ::SetFileAttributesW(folder.c_str(), FILE_ATTRIBUTE_NORMAL);
    ::DeleteFileW(ini.c_str());
    ::DeleteFileW(program.c_str());
    ::RemoveDirectoryW(folder.c_str());
    ::DeleteFileW(Settings->MRUFile.c_str());
}

TEST_F(StartMenuFormTest, ASystemColourChangeGivesTheNextOpeningTheNewColours) {
    // The right column's captions are drawn in the highlight-text colour, the left panel in the
    // window colour.
    const int changed[] = {COLOR_HIGHLIGHTTEXT, COLOR_WINDOW};
    const COLORREF saved[] = {::GetSysColor(COLOR_HIGHLIGHTTEXT), ::GetSysColor(COLOR_WINDOW)};
    struct TRestore {
        const int* Which;
        const COLORREF* Colours;
        ~TRestore() { ::SetSysColors(2, Which, Colours); }
    } restore{changed, saved};
    const COLORREF red = RGB(255, 0, 0), green = RGB(0, 160, 0);
    qmo::TScopedOverride mruFile(Settings->MRUFile, TempMRUFile(L"qmo-fresh-colours-mru.dat"));
    WriteMRUFile("C:\\windows\\notepad.exe>3\r\n");

    TMadeAhead ready(FController);
    // One opening first, so that the captions in the old colour are drawn and kept.
    TStartMenuForm* form = Open();
    ::PostMessageW(form->Handle(), WM_CLOSE, 0, 0);
    ASSERT_TRUE(Closed());
    ASSERT_TRUE(TMadeAhead::Ready());
    const HWND made = TMadeAhead::Waiting();

    const COLORREF colours[] = {red, green};
    ASSERT_TRUE(::SetSysColors(2, changed, colours));
    uitest::PumpUntil([] { return false; }, 200);
    form = Open();
    EXPECT_NE(made, form->Handle());
    ::HideCaret(form->Parts().SearchBox.Handle());
    const std::vector<uint32_t> pixels = uitest::ClientPixels(form->Handle());
    RECT client{};
    ::GetClientRect(form->Handle(), &client);
    auto at = [&](int x, int y) { return pixels[static_cast<size_t>(y) * client.right + x]; };
    // 0x00RRGGBB as read from a 32-bit DIB.
    const uint32_t redPixel = 0xFF0000, greenPixel = 0x00A000;
    const TAlphaButton& documents = form->Button(TMenuButton::Documents);
    int redInCaption = 0;
    for (int y = documents.Top(); y < documents.Top() + documents.Height(); ++y)
        for (int x = documents.Left(); x < documents.Left() + documents.Width(); ++x)
            if (at(x, y) == redPixel) ++redInCaption;
    EXPECT_GT(redInCaption, 10);
    // Below the one recent row, the recent programs list shows the window colour.
    const RECT panel = form->Parts().LeftPanel.BoundsRect();
    EXPECT_EQ(greenPixel, at(panel.left + 100, panel.top + ScaleY(300)))
        << std::hex << at(panel.left + 100, panel.top + ScaleY(300));
    ::ShowCaret(form->Parts().SearchBox.Handle());
    ::PostMessageW(form->Handle(), WM_CLOSE, 0, 0);
    ASSERT_TRUE(Closed());
    ::DeleteFileW(Settings->MRUFile.c_str());
}

// The window sees the keys before its controls: Escape closes the menu whichever control of the
// left panel has the focus.
TEST_F(StartMenuFormTest, EscapeClosesFromEveryControl) {
    const char* cases[] = {"click into the empty part of the recent programs", "the All Programs row",
                           "the All Programs tree"};
    for (const char* where : cases) {
        SCOPED_TRACE(where);
        TStartMenuForm* form = Open();
        ASSERT_TRUE(form->RecentView());
        const HWND recent = form->RecentView()->Tree.Handle();
        HWND focus = nullptr;
        if (where == cases[0]) {
            ::SendMessageW(recent, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(100, ScaleY(400)));
            ::SendMessageW(recent, WM_LBUTTONUP, 0, MAKELPARAM(100, ScaleY(400)));
            focus = recent;
        } else if (where == cases[1]) {
            ::SetFocus(form->Parts().AllProgramsRow.Handle());
            focus = form->Parts().AllProgramsRow.Handle();
        } else {
            ::SendMessageW(form->Parts().AllProgramsRow.Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 10));
            ::SendMessageW(form->Parts().AllProgramsRow.Handle(), WM_LBUTTONUP, 0, MAKELPARAM(20, 10));
            ::SetFocus(form->Parts().Programs.Handle());
            focus = form->Parts().Programs.Handle();
        }
        ASSERT_EQ(focus, ::GetFocus());
        Key(focus, VK_ESCAPE);
        EXPECT_TRUE(Closed());
        TearDown();
        SetUp();
    }
}

// Tab and Shift+Tab go round the controls of the left panel in their order from top to bottom,
// past none that lies hidden under the search results, and on to the right column.
TEST_F(StartMenuFormTest, TabGoesRoundTheLeftPanel) {
    TStartMenuForm* form = Open();
    const HWND box = form->Parts().SearchBox.Handle(), row = form->Parts().AllProgramsRow.Handle();
    const HWND recent = form->RecentView()->Tree.Handle();
    ASSERT_EQ(box, ::GetFocus());
    auto tab = [](bool back) {
        Shift(back);
        Key(::GetFocus(), VK_TAB);
        ::SendMessageW(::GetFocus(), WM_CHAR, L'\t', 0);
        Shift(false);
        return ::GetFocus();
    };
    // The right column's buttons have no window: the menu window holds the focus for them and
    // the button shows it. Tab leaves the cue as every key but Escape does: the box is left
    // empty, in the typing look.
    const HWND column = form->Handle();
    ASSERT_TRUE(form->ShowsCue());
    EXPECT_EQ(recent, tab(false));
    EXPECT_FALSE(form->ShowsCue());
    EXPECT_EQ(L"", form->Parts().SearchBox.Text());
    EXPECT_EQ(row, tab(false));
    EXPECT_EQ(column, tab(false));
    EXPECT_TRUE(form->Button(TMenuButton::PersonalFolder).Focused());
    EXPECT_EQ(box, tab(false));
    EXPECT_FALSE(form->Button(TMenuButton::PersonalFolder).Focused());
    EXPECT_EQ(column, tab(true));
    EXPECT_EQ(row, tab(true));
    EXPECT_EQ(recent, tab(true));
    EXPECT_EQ(box, tab(true));
    EXPECT_FALSE(form->ShowsCue());
    EXPECT_EQ(L"", form->Parts().SearchBox.Text());

    // All Programs: its tree takes the list's place.
    ::SendMessageW(row, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 10));
    ::SendMessageW(row, WM_LBUTTONUP, 0, MAKELPARAM(20, 10));
    ASSERT_EQ(box, ::GetFocus());
    EXPECT_EQ(form->Parts().Programs.Handle(), tab(false));
    EXPECT_EQ(row, tab(false));

    // The results cover the list and the row: Tab goes between them and the box.
    ::SetFocus(box);
    Type(box, L'n');
    ASSERT_NE(nullptr, form->ResultsView());
    EXPECT_EQ(TFakeResults::LastTree, tab(false));
    EXPECT_EQ(column, tab(false));
    EXPECT_EQ(box, tab(false));
    EXPECT_EQ(column, tab(true));
    EXPECT_EQ(TFakeResults::LastTree, tab(true));
    EXPECT_EQ(L"n", form->Parts().SearchBox.Text());

    // Escape in the results closes them, and the box has the focus again.
    Key(TFakeResults::LastTree, VK_ESCAPE);
    EXPECT_EQ(nullptr, form->ResultsView());
    EXPECT_TRUE(form->ShowsCue());
    EXPECT_EQ(box, ::GetFocus());
    uitest::PumpUntil([] { return false; }, 100);
    EXPECT_NE(nullptr, FController.OpenMenu());
}

// Down and Tab take the focus out of the box showing its cue and leave the cue, as every key but
// Escape does: no grey cue stays behind in a box without the focus.
TEST_F(StartMenuFormTest, KeysThatTakeTheFocusFromTheCueLeaveIt) {
    const struct {
        const char* Name;
        WORD Key;
        bool Shifted;
        bool ToColumn;
    } cases[] = {{"Down", VK_DOWN, false, false}, {"Tab", VK_TAB, false, false}, {"Shift+Tab", VK_TAB, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TStartMenuForm* form = Open();
        const HWND box = form->Parts().SearchBox.Handle();
        ASSERT_EQ(box, ::GetFocus());
        ASSERT_TRUE(form->ShowsCue());
        Shift(c.Shifted);
        Key(box, c.Key);
        Shift(false);
        EXPECT_EQ(c.ToColumn ? form->Handle() : form->RecentView()->Tree.Handle(), ::GetFocus());
        EXPECT_FALSE(form->ShowsCue());
        EXPECT_EQ(L"", form->Parts().SearchBox.Text());
        EXPECT_EQ(nullptr, form->ResultsView());
        TearDown();
        SetUp();
    }
}

// Fonts, row heights and indents of the lists follow the screen's scale like the rest of the
// window: at 144 dpi the shell's large icons are 48 pixels and the buttons' text 16.
TEST_F(StartMenuFormTest, ListsScaleWithTheScreen) {
    struct TScaleReset {
        ~TScaleReset() { SetScaleFactorsForTest(0, 0); }
    } reset;
    SetScaleFactorsForTest(1.5, 1.5);
    TStartMenuForm* form = Open();
    ASSERT_TRUE(form->RecentView());
    auto pixels = [](HFONT font) {
        LOGFONTW lf{};
        ::GetObjectW(font, sizeof lf, &lf);
        return std::abs(lf.lfHeight);
    };
    const int buttonText = pixels(form->Button(TMenuButton::Music).Font.Handle());
    EXPECT_EQ(16, buttonText);
    TVirtualDrawTree& recent = form->RecentView()->Tree;
    EXPECT_EQ(buttonText, pixels(recent.Font()));
    EXPECT_EQ(buttonText, pixels(form->Parts().Programs.Font()));
    EXPECT_EQ(buttonText, pixels(form->Parts().AllProgramsRow.Font()));
    EXPECT_GE(recent.DefaultNodeHeight(), ScaleY(3) + 48) << "large icons clipped";
    EXPECT_GE(ScaleY(420), 11 * recent.DefaultNodeHeight() - ScaleY(3)) << "eleven rows no longer fit";
    EXPECT_EQ(ScaleX(18), form->Parts().Programs.Indent());
    EXPECT_EQ(ScaleY(22), form->Parts().Programs.DefaultNodeHeight());
    ::PostMessageW(form->Handle(), WM_CLOSE, 0, 0);
    EXPECT_TRUE(Closed());
}

// Without the line in the built-in configuration, a promoted product that is not installed opens
// its setting's own default landing page.
TEST_F(StartMenuFormTest, LandingPageFallsBackToTheCodeDefault) {
    qmo::TScopedOverride config(Settings->Config);
    const size_t lines = Settings->Config.size();
    std::erase_if(Settings->Config, [](const std::wstring& line) { return line.rfind(L"URL_WDLP=", 0) == 0; });
    ASSERT_LT(Settings->Config.size(), lines);
    TStartMenuForm* form = Open();
    Click(form, form->Button(TMenuButton::PCProtection));
    EXPECT_TRUE(Closed());
    config.Restore();
    ASSERT_EQ(1u, Calls.size());
    EXPECT_EQ(L"url", Calls[0].Kind);
    EXPECT_EQ(Settings->FillUrlPlaceholders(kUrlWDLP), Calls[0].File);
}

// Destruction frees the recent programs view first, then the search results, then stops the
// loaders; the recent-programs list and the window's reference go last.
TEST_F(StartMenuFormTest, DestructionOrder) {
    TStartMenuForm* form = Open();
    Type(form->Parts().SearchBox.Handle(), L'x');
    ASSERT_NE(nullptr, form->ResultsView());
    bool viewGone = false, listKept = false, loaderRunning = false, referenceKept = false, called = false;
    TFakeResults::OnDestroy = [&] {
        called = true;
        viewGone = !form->RecentView();
        listKept = form->RecentList() != nullptr;
        loaderRunning = form->ProgramsAttached();
        referenceKept = FController.OpenMenu() == form;
    };
    ::PostMessageW(form->Handle(), WM_CLOSE, 0, 0);
    EXPECT_TRUE(Closed());
    TFakeResults::OnDestroy = nullptr;
    ASSERT_TRUE(called);
    EXPECT_TRUE(viewGone) << "the recent programs view goes first";
    EXPECT_TRUE(listKept);
    EXPECT_TRUE(loaderRunning) << "the loaders stop after the results";
    EXPECT_TRUE(referenceKept);
}

// The close the tray form may take for a press on the start button is one by deactivation; the
// menu's own closes leave nothing for it.
TEST_F(StartMenuFormTest, OnlyALostActivationCountsAsACloseByThePress) {
    TStartMenuForm* form = Open();
    HWND other = ::CreateWindowExW(0, L"STATIC", L"other", WS_POPUP | WS_VISIBLE, 600, 100, 50, 50, nullptr, nullptr,
                                   nullptr, nullptr);
    ::SetForegroundWindow(other);
    ::SetActiveWindow(other);
    ASSERT_TRUE(Closed());
    EXPECT_LT(::GetTickCount64() - FController.ClosedTick(), 2000u);
    ::DestroyWindow(other);

    form = Open();
    Key(form->Parts().SearchBox.Handle(), VK_ESCAPE);
    ASSERT_TRUE(Closed());
    EXPECT_EQ(0u, FController.ClosedTick());

    form = Open();
    ::PostMessageW(form->Handle(), WM_CLOSE, 0, 0);
    ASSERT_TRUE(Closed());
    EXPECT_EQ(0u, FController.ClosedTick());
}

} // namespace
