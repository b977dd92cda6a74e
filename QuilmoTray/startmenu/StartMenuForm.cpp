#include "startmenu/StartMenuForm.h"

#include "startmenu/LoadFolderContentThr.h"
#include "startmenu/RecentProgramsList.h"
#include "startmenu/ProgramsModel.h"
#include "startmenu/ProgramsTree.h"

#include "settings/Settings.h"
#include "shell/ShellExecute.h"
#include "shell/SystemPaths.h"
#include "startmenu/PowerCommands.h"
#include "startmenu/StartMenuController.h"
#include "startmenu/StartMenuNavigator.h"
#include "startmenu/StartMenuPlacement.h"
#include "startmenu/StartMenuShell.h"
#include "sysutil/Clock.h"
#include "sysutil/SystemInfo.h"
#include "sysutil/TextUtils.h"
#include "ui/Application.h"
#include "ui/BufferedPaint.h"

#include "SharedNames.h"
#include "UniqueHandle.h"

#include <objidl.h>
#include <dwmapi.h>
#include <knownfolders.h>
#include <oleauto.h>
#include <shlobj.h>
#include <uxtheme.h>
#define SECURITY_WIN32
#include <secext.h>

#include <stdexcept>
#include <utility>

namespace qmo {

namespace {

constexpr int kClientWidth = 412;
constexpr int kClientHeight = 522;

// The Windows help pane server and its interface; only the first method is called.
constexpr CLSID kCLSID_HxHelpPaneServer = {
    0x8cec58e7, 0x07a1, 0x11d9, {0xb1, 0x5e, 0x00, 0x0d, 0x56, 0xbf, 0xe6, 0xee}};
constexpr IID kIID_IHxHelpPane = {0x8cec5884, 0x07a1, 0x11d9, {0xb1, 0x5e, 0x00, 0x0d, 0x56, 0xbf, 0xe6, 0xee}};
struct IHxHelpPane : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE DisplayTask(BSTR url) = 0;
};

// GetUserNameExW from a secur32 loaded for this one call: under Wine the library brings the TLS
// and Kerberos libraries with it, which a resident program would otherwise keep for good.
bool GetUserDisplayNameOnce(wchar_t* buffer, ULONG& size) {
    const qmo::TModule secur32(::LoadLibraryExW(L"secur32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32));
    if (!secur32) return false;
    using TGetUserNameEx = BOOLEAN(WINAPI*)(EXTENDED_NAME_FORMAT, LPWSTR, PULONG);
    const auto getUserNameEx =
        reinterpret_cast<TGetUserNameEx>(reinterpret_cast<void*>(::GetProcAddress(secur32.Get(), "GetUserNameExW")));
    return getUserNameEx && getUserNameEx(NameDisplay, buffer, &size);
}

// The directory lookup behind the display name can take long; windows made ahead ask for it
// while no one waits.
std::wstring ReadUserDisplayName() {
    wchar_t buffer[256] = {};
    ULONG size = 255;
    if (!GetUserDisplayNameOnce(buffer, size)) {
        DWORD size2 = 255;
        buffer[0] = 0;
        if (!::GetUserNameW(buffer, &size2)) return {};
    }
    buffer[255] = 0;
    return buffer;
}

uint32_t ReadColorizationColor() {
    DWORD color = 0;
    BOOL opaque = FALSE;
    if (SUCCEEDED(::DwmGetColorizationColor(&color, &opaque))) return color;
    const COLORREF c = ::GetSysColor(COLOR_GRADIENTACTIVECAPTION);
    return 0xFF000000u | (static_cast<uint32_t>(GetRValue(c)) << 16) | (static_cast<uint32_t>(GetGValue(c)) << 8) |
        GetBValue(c);
}

// The landing page named by a URL setting, falling back to that setting's code default when no
// layer has it (a build without the line in its built-in configuration still opens a page).
std::wstring LandingPageURL(const std::wstring& urlKey) {
    struct TPage {
        const wchar_t* Key;
        std::wstring (TSettings::*Read)() const;
    };
    static const TPage pages[] = {{L"URL_SOLP", &TSettings::GetURLSOLP},
                                  {L"URL_24x7LP", &TSettings::GetURL24x7LP},
                                  {L"URL_HYBLP", &TSettings::GetURLHYBLP},
                                  {L"URL_WDLP", &TSettings::GetURLWDLP}};
    for (const TPage& page : pages)
        if (urlKey == page.Key) return (Settings->*page.Read)();
    return Settings->ReadValue(urlKey, L"");
}

// Adds a pixel resource to the image list as a premultiplied 32-bit picture.
void AddGlyph(HIMAGELIST list, const wchar_t* name) {
    TAlphaBitmapImage picture;
    if (!picture.LoadPixelResource(nullptr, name)) picture.SetPixels(16, 16, std::vector<uint8_t>(16 * 16 * 4));
    // The list keeps a copy: hand it a bitmap of its own.
    HBITMAP prepared = picture.GetBitmap();
    qmo::TGdiBitmap copy(static_cast<HBITMAP>(::CopyImage(prepared, IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION)));
    ::ImageList_Add(list, copy ? copy.Get() : prepared, nullptr);
}

// The menu's pictures, loaded at the first opening and kept: every opening draws the same ones.
struct TStartMenuArtwork {
    TAlphaBitmapList Buttons;
    HIMAGELIST SearchGlyphs = nullptr; // 0: magnifying glass, 1: cross
    TAlphaBitmapImage ArrowLeft, ArrowRight;

    TStartMenuArtwork() {
        for (const wchar_t* name :
             {L"BTN_OVER", L"BTN_SHUTDOWN_OVER", L"BTN_SHUTDOWN", L"BTN_ARROW", L"BTN_ARROW_OVER", L"BKGD_SEARCHEDIT",
              L"BTN_REVIEW", L"HBTN_NORMAL_24x7", L"HBTN_NORMAL_HYB", L"HBTN_NORMAL_WD", L"HBTN_OVER_24x7",
              L"HBTN_OVER_HYB", L"HBTN_OVER_WD", L"HBTN_NORMAL_SO", L"HBTN_OVER_SO"})
            Buttons.AddPixelResource(nullptr, name);
        SearchGlyphs = ::ImageList_Create(16, 16, ILC_COLOR32, 2, 0);
        AddGlyph(SearchGlyphs, L"SEARCH_FIND");
        AddGlyph(SearchGlyphs, L"SEARCH_CLEAR");
        (void)ArrowLeft.LoadPixelResource(nullptr, L"ARROW_LEFT");
        (void)ArrowRight.LoadPixelResource(nullptr, L"ARROW_RIGHT");
    }
};

TStartMenuArtwork& Artwork() {
    // Never freed: the pictures serve every window until the process ends.
    static auto* artwork = new TStartMenuArtwork;
    return *artwork;
}

constexpr UINT_PTR kStartListsTimer = 0x514D;

// The right column, top to bottom: where each button sits (at 96 dpi), its caption and command,
// and a bevel under it where one separates the groups. The review link, the shut-down button and
// its arrow get their own looks after the common ones.
struct TColumnEntry {
    TMenuButton Id;
    int X, Y;
    const wchar_t* Caption;
    void (TStartMenuForm::*Click)();
    int BevelBelow; // the bevel's top, 0: none
};

} // namespace

// The table is read here and by the navigator (through Parts), in this order.
struct TStartMenuForm::TColumn {
    static constexpr TColumnEntry Entries[] = {
        {TMenuButton::Review, 329, 5, L"Add Review", &TStartMenuForm::ReviewBtnClick, 0},
        {TMenuButton::PersonalFolder, 266, 27, L"Personal Folder", &TStartMenuForm::PersonalFolderBtnClick, 0},
        {TMenuButton::Documents, 266, 63, L"Documents", &TStartMenuForm::DocumentsBtnClick, 0},
        {TMenuButton::Pictures, 266, 99, L"Pictures", &TStartMenuForm::PicturesBtnClick, 0},
        {TMenuButton::Music, 266, 135, L"Music", &TStartMenuForm::MusicBtnClick, 169},
        {TMenuButton::Computer, 266, 171, L"Computer", &TStartMenuForm::ComputerBtnClick, 206},
        {TMenuButton::ControlPanel, 266, 208, L"Control Panel", &TStartMenuForm::ControlPanelBtnClick, 0},
        {TMenuButton::DevicesAndPrinters, 266, 244, L"Devices and Printers",
         &TStartMenuForm::DevicesAndPrintersBtnClick, 0},
        {TMenuButton::DefaultPrograms, 266, 280, L"Default Programs", &TStartMenuForm::DefaultProgramsBtnClick, 315},
        {TMenuButton::HelpAndSupport, 266, 317, L"Help and Support", &TStartMenuForm::HelpAndSupportBtnClick, 0},
        {TMenuButton::Support24x7, 266, 353, L"24x7 Support", &TStartMenuForm::Support24x7BtnClick, 0},
        {TMenuButton::OnlineBackup, 266, 389, L"Online Backup", &TStartMenuForm::OnlineBackupBtnClick, 0},
        {TMenuButton::PCProtection, 266, 425, L"PC Protection", &TStartMenuForm::PCProtectionBtnClick, 0},
        {TMenuButton::ShutDown, 269, 477, L"Shut down", &TStartMenuForm::ShutDownBtnClick, 0},
        {TMenuButton::ShutDownArrow, 367, 477, L"", &TStartMenuForm::ShutDownArrowClick, 0},
    };
};

TStartMenuForm::TStartMenuForm(TStartMenuController& controller, bool madeAhead)
    : TForm(kStartMenuFormClassName),
      FPictures(Artwork().Buttons),
      FSearchGlyphs(Artwork().SearchGlyphs),
      FArrowLeft(Artwork().ArrowLeft),
      FArrowRight(Artwork().ArrowRight),
      FController(controller),
      FParts{[this] { return Handle(); },
             FSearchBox,
             FLeftPanel,
             FProgramsTree,
             FAllProgramsRow,
             {},
             [this]() -> TVirtualDrawTree* { return FRecentView ? &FRecentView->Tree : nullptr; },
             [this] { return FResultsView.get(); },
             [this] { return FShowingRecent; },
             [this] { return ShowsCue(); },
             [this] { return FCueText; },
             [this] { ToggleView(); }},
      FMadeAhead(madeAhead) {
    for (TAlphaButton& button : FButtons) FParts.RightColumn.push_back(&button);
    // Untitled until an opening takes it: whoever looks for the menu by its title must not find
    // a window that waits hidden.
    SetCaption(madeAhead ? L"" : kStartMenuFormCaption);
    // Escape must close the menu from whichever control has the focus.
    KeyPreview = true;
    SetBounds(0, 0, ScaleX(kClientWidth), ScaleY(kClientHeight));
}

TStartMenuForm::~TStartMenuForm() {
    FController.ReadyGone(this);
    DestroyHandle();
}

const TStartMenuShell& TStartMenuForm::Shell() const noexcept { return FController.Services().Shell; }
const TPlacementSeam& TStartMenuForm::Placement() const noexcept { return FController.Services().Placement; }

void TStartMenuForm::CreateParams(TCreateParams& params) {
    TForm::CreateParams(params);
    params.Style = WS_POPUP | WS_CLIPCHILDREN;
    params.ExStyle = WS_EX_TOOLWINDOW;
    params.Background = nullptr;
}

void TStartMenuForm::CreateControls() {
    FControls.SetWindow(Handle());

    size_t bevel = 0;
    for (const TColumnEntry& entry : TColumn::Entries) {
        TAlphaButton& button = Button(entry.Id);
        button.SetImageList(&FPictures);
        button.Font = TFont(L"Segoe UI Semibold", ScaleY(11), clHighlightText);
        button.SetCaption(entry.Caption);
        button.OnClick = [this, click = entry.Click] { (this->*click)(); };
        if (entry.Id == TMenuButton::Review) {
            // A small link over the column's top, shown once the product has been used a while.
            button.SetBounds(ScaleX(entry.X), ScaleY(entry.Y), ScaleX(77), ScaleY(14));
            button.SetCaptionAlign(TAlphaCaptionAlign::Right);
            button.SetImageName(L"BTN_REVIEW");
            button.PushCaption = false;
            button.SetVisible(false);
        } else {
            button.SetBounds(ScaleX(entry.X), ScaleY(entry.Y), ScaleX(141), ScaleY(34));
            button.SetImageNameHot(L"BTN_OVER");
            button.SetCaptionAlign(TAlphaCaptionAlign::Left);
            button.SetEdgeMargins({10, 0, 0, 0});
        }
        FControls.Add(&button);
        if (entry.BevelBelow && bevel < FColumnBevels.size()) {
            TBevel& line = FColumnBevels[bevel++];
            line.SetBounds(ScaleX(272), ScaleY(entry.BevelBelow), ScaleX(129), 1);
            FControls.Add(&line);
        }
    }
    TAlphaButton& shutDown = Button(TMenuButton::ShutDown);
    shutDown.SetBounds(ScaleX(269), ScaleY(477), ScaleX(101), ScaleY(25));
    shutDown.SetCaptionAlign(TAlphaCaptionAlign::Center);
    shutDown.SetImageName(L"BTN_SHUTDOWN");
    shutDown.SetImageNameHot(L"BTN_SHUTDOWN_OVER");
    shutDown.SetEdgeMargins({});
    TAlphaButton& arrow = Button(TMenuButton::ShutDownArrow);
    arrow.SetBounds(ScaleX(367), ScaleY(477), ScaleX(27), ScaleY(25));
    arrow.Font.SetName(L"Tahoma");
    arrow.SetImageName(L"BTN_ARROW");
    arrow.SetImageNameHot(L"BTN_ARROW_OVER");
    arrow.SetEdgeMargins({});

    FLeftPanel.Create(Handle(), ScaleX(8), ScaleY(8), ScaleX(252), ScaleY(506));
    FSearchBevel.SetBounds(ScaleX(10), ScaleY(428), ScaleX(232), ScaleY(2));
    FLeftPanel.Controls.Add(&FSearchBevel);
    FSearchBoxBackground.SetBounds(0, ScaleY(456), ScaleX(252), ScaleY(50));
    FSearchBoxBackground.SetImageList(&FPictures);
    FSearchBoxBackground.SetImageName(L"BKGD_SEARCHEDIT");
    FSearchBoxBackground.SetStretched(true);
    FLeftPanel.Controls.Add(&FSearchBoxBackground);

    FSearchBox.Font = TFont(L"Tahoma", ScaleY(11), clGrayText);
    FSearchBox.Create(FLeftPanel.Handle(), ScaleX(20), ScaleY(469), ScaleX(222), ScaleY(21));
    FSearchBox.SetText(L"Search programs and files");
    FSearchBox.SetImages(FSearchGlyphs);
    FSearchBox.SetRightButtonImageIndex(0);
    FSearchBox.OnKeyDown = [this](WORD& key, UINT shift) { SearchBoxKeyDown(key, shift); };
    FSearchBox.OnMouseDown = [this](TMouseButton b, UINT k, int x, int y) { SearchBoxMouseDown(b, k, x, y); };
    FSearchBox.OnRightButtonClick = [this] { SearchBoxRightButtonClick(); };
}

void TStartMenuForm::FormCreate() {
    FOpeningTrace.Mark(L"window");
    CreateControls();
    FOpeningTrace.Mark(L"controls");
    FSearchBevel.SetBounds(FSearchBevel.Left(), FSearchBevel.Top(), FSearchBevel.Width(), 1);

    FMRUList = std::make_unique<TMRUList>();
    FOpeningTrace.Mark(L"recent list");

    // Asked for each window, as the user's name below: either may change while the program runs
    // (a folder moved, the user renamed).
    TProgramsModel& programs = TProgramsModel::Instance();
    programs.UseFolders(TProgramsModel::SystemProgramsFolder(false), TProgramsModel::SystemProgramsFolder(true));
    FUserProgramsFolder = programs.ProgramsFolder(false);
    FCommonProgramsFolder = programs.ProgramsFolder(true);
    CreateLeftPanelLists();
    FLeftPanel.SetBounds(ScaleX(8), ScaleY(8), ScaleX(252), ScaleY(506));
    ::SetWindowPos(Handle(), HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    FOpeningTrace.Mark(L"left lists");

    Button(TMenuButton::PersonalFolder).SetCaption(ReadUserDisplayName());
    ToggleView();
    FOpeningTrace.Mark(L"recent rows");

    FLook = TSystemLook::Read();
    // Armed before the reading: a change that comes in between is seen by the opening.
    FSettingsWatch.Arm();
    FSettings = TMenuSettings::Read();
    ApplySettings();
    FSearchBox.OnChange = [this] { SearchBoxChange(); };
    FOpeningTrace.Mark(L"settings");
    if (!FMadeAhead) return BeginOpening();
    // Where the opening will most likely put it: then it need not move the window again, and
    // the keys and screen-reader support is ready before the window shows. The background too.
    PlaceWindow();
    PrepareBackground();
    FSearchBox.PrepareButton();
    (void)Navigator();
    Rehearse();
}

void TStartMenuForm::Rehearse() {
    // Drawn once while no one waits, into a picture thrown away: the captions and the recent
    // programs' icons are then kept by their caches, so the first opening after the program
    // started draws as quickly as every later one instead of making them while the user waits.
    RECT client{};
    ::GetClientRect(Handle(), &client);
    if (client.right <= 0 || client.bottom <= 0) return;
    const qmo::TWindowDC screen(Handle(), ::GetDC(Handle()));
    if (!screen) return;
    qmo::TMemoryDC memory(::CreateCompatibleDC(screen.Get()));
    void* bits = nullptr;
    qmo::TGdiBitmap picture(CreateDib32(client.right, client.bottom, &bits));
    if (!memory || !picture) return;
    qmo::TSelectObject select(memory.Get(), picture.Get());
    FControls.PaintControls(memory.Get(), client);
    if (FShowingRecent && FRecentView)
        ::SendMessageW(FRecentView->Tree.Handle(), WM_PRINTCLIENT, reinterpret_cast<WPARAM>(memory.Get()), PRF_CLIENT);
}

TStartMenuForm::TMenuSettings TStartMenuForm::TMenuSettings::Read() {
    TMenuSettings values;
    if (!Settings) return values;
    values.WebSearch = Settings->GetWebSearch();
    values.HighlightedBtns = Settings->GetHighlightedBtns();
    values.SysOptButton = Settings->SysOptButton;
    values.InstallDate = Settings->GetInstallDate();
    return values;
}

void TStartMenuForm::ApplySettings() {
    FSearchBox.SetText(FSettings.WebSearch ? L"Search programs, files and the Web" : L"Search programs and files");
    const bool sysOpt = FSettings.SysOptButton;
    if (sysOpt) Button(TMenuButton::Support24x7).SetCaption(L"Veroro Vuvadidev");
    if (FSettings.HighlightedBtns) {
        auto highlight = [](TAlphaButton& button, const wchar_t* normal, const wchar_t* over) {
            button.SetImageName(normal);
            button.SetImageNameHot(over);
            TRectObject margins = button.EdgeMargins();
            margins.Left = ScaleX(40);
            button.SetEdgeMargins(margins);
            button.Font.SetName(L"Segoe UI");
            button.Font.SetBold(true);
        };
        if (sysOpt) highlight(Button(TMenuButton::Support24x7), L"HBTN_NORMAL_SO", L"HBTN_OVER_SO");
        else highlight(Button(TMenuButton::Support24x7), L"HBTN_NORMAL_24x7", L"HBTN_OVER_24x7");
        highlight(Button(TMenuButton::OnlineBackup), L"HBTN_NORMAL_HYB", L"HBTN_OVER_HYB");
        highlight(Button(TMenuButton::PCProtection), L"HBTN_NORMAL_WD", L"HBTN_OVER_WD");
    }
}

bool TStartMenuForm::StillCurrent() const {
    if (!(TSystemLook::Read() == FLook)) return false;
    // A write of any other value (the daily report's date, say) leaves the window as it is.
    return !FSettingsWatch.Changed() || TMenuSettings::Read() == FSettings;
}

TStartMenuForm::TSystemLook TStartMenuForm::TSystemLook::Read() {
    TSystemLook look;
    for (size_t i = 0; i < look.Colors.size(); ++i) look.Colors[i] = ::GetSysColor(static_cast<int>(i));
    HIGHCONTRASTW contrast{sizeof(contrast)};
    look.HighContrast = ::SystemParametersInfoW(SPI_GETHIGHCONTRAST, sizeof(contrast), &contrast, 0) &&
        (contrast.dwFlags & HCF_HIGHCONTRASTON);
    look.Themed = ::IsThemeActive();
    wchar_t file[MAX_PATH] = {}, colour[64] = {};
    if (look.Themed && SUCCEEDED(::GetCurrentThemeName(file, MAX_PATH, colour, 64, nullptr, 0)))
        look.Theme = std::wstring(file) + L'\x1' + colour;
    look.ScaledX = ScaleX(960);
    look.ScaledY = ScaleY(960);
    return look;
}

void TStartMenuForm::BeginOpening() {
    if (FMadeAhead) {
        // The opening starts now. The list is read again, as a window made now would read it,
        // and the rows follow it when it changed meanwhile.
        FMadeAhead = false;
        FOpeningTrace.Restart();
        SetCaption(kStartMenuFormCaption);
        FMRUList->Reload();
        // The rows are made again even from an unchanged list: a name or an icon whose file
        // changed while the window waited is taken afresh (the others are kept by their files'
        // times, so this costs a look at each file).
        if (FShowingRecent && FRecentView) FRecentView->Fill();
        FOpeningTrace.Mark(L"recent list");
    }
    FCueText = FSearchBox.Text();
    if (NowDateTime() > FSettings.InstallDate + 3.0) Button(TMenuButton::Review).SetVisible(true);
    FColorizationColor = ReadColorizationColor();
    PlaceWindow();
    FOpeningTrace.Mark(L"placed");
}

void TStartMenuForm::FormDestroy() {
    // The views that count launches in the recent-programs list go before it: the recent
    // programs, the search results, then the loaders and the All Programs tree.
    FRecentView.reset();
    FResultsView.reset();
    DestroyLeftPanelLists();
    FMRUList.reset();
    FController.MenuGone(this, FLostActivation);
}

void TStartMenuForm::DoClose(TCloseAction& action) {
    action = TCloseAction::Free;
    FClosing = true;
    TForm::DoClose(action);
}

TStartMenuNavigator& TStartMenuForm::Navigator() {
    if (!FNavigator) FNavigator = std::make_unique<TStartMenuNavigator>(FParts);
    return *FNavigator;
}

void TStartMenuForm::DoKeyDown(WORD& key, UINT shift) {
    // Tab and Down, which the navigator takes out of the box, leave its cue as every other key
    // does: the box is left empty, not grey with a cue it no longer answers to.
    const bool leavesCue =
        key != VK_ESCAPE && !(shift & kShiftAlt) && ShowsCue() && ::GetFocus() == FSearchBox.Handle();
    Navigator().KeyDown(key, shift);
    if (key == 0) {
        if (leavesCue) LeaveCue();
        return;
    }
    FormKeyDown(key, shift);
    TForm::DoKeyDown(key, shift);
}

void TStartMenuForm::DoKeyPress(wchar_t& key) {
    FormKeyPress(key);
    TForm::DoKeyPress(key);
}

void TStartMenuForm::FormActivate() {
    if (FActivated) return;
    FOpeningTrace.Mark(L"activated");
    // Activated through the tray program, the window usually has the foreground already; the
    // forcing simulates an Alt press, which costs time and is seen by other programs.
    if (::GetForegroundWindow() != Handle()) ForceForegroundWindow(Handle());
    FActivated = true;
    // All of the menu is painted now, while it is being shown, rather than one paint message per
    // window after the queue has been through everything else; in one picture for all its windows
    // (each paint round costs window-server trips); and before the focus goes into the search
    // box, so that the picture does not cover its caret. Whatever the picture left out paints
    // itself right after.
    (void)PaintComposed(Handle());
    ::RedrawWindow(Handle(), nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    FOpeningTrace.Mark(L"painted in full");
    FSearchBox.SetFocus();
    FController.SearchBoxReady();
    FOpeningTrace.Finish(L"focus");
}

LRESULT TStartMenuForm::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    if (FControls.HandleMouse(msg, wParam, lParam, result)) return result;
    switch (msg) {
    case WM_ERASEBKGND:
        return 1;
    case WM_TIMER:
        if (wParam != kStartListsTimer) break;
        ::KillTimer(Handle(), kStartListsTimer);
        StartProgramsList();
        return 0;
    case WM_SYSCOLORCHANGE:
    case WM_THEMECHANGED:
    case WM_SETTINGCHANGE:
    case WM_DPICHANGED:
    case WM_DISPLAYCHANGE:
        // Waiting for an opening, the window may now show the system's old colours or sizes: the
        // controller makes it again if so, so the opening still finds a window ready.
        if (FMadeAhead) FController.CheckReady();
        break;
    case WM_GETOBJECT:
    case WM_SHOWWINDOW:
    case WM_KILLFOCUS:
    case WM_DESTROY:
        if ((FNavigator || msg == WM_GETOBJECT || msg == WM_SHOWWINDOW) &&
            Navigator().HandleMessage(msg, wParam, lParam, result))
            return result;
        return TForm::WndProc(msg, wParam, lParam);
    case WM_ACTIVATE: {
        // The first activation puts the focus into the search box itself; the default handling
        // would first give it to the window, one more round of focus messages.
        if (!FMadeAhead && !FActivated && LOWORD(wParam) != WA_INACTIVE && !HIWORD(wParam)) {
            FormActivate();
            return 0;
        }
        result = TForm::WndProc(msg, wParam, lParam);
        if (FMadeAhead) return result; // not the menu yet: nothing to open or close
        if (LOWORD(wParam) == WA_INACTIVE) {
            // Destroying an active window deactivates it too: that is no loss of the activation.
            if (!FClosing) FLostActivation = true;
            Close();
        } else {
            FormActivate();
        }
        return result;
    }
    default:
        break;
    }
    return TForm::WndProc(msg, wParam, lParam);
}

void TStartMenuForm::Paint(HDC dc, const RECT& rect) {
    FOpeningTrace.Mark(L"shown");
    PaintBuffered(Handle(), dc, rect, [&](HDC canvas, const RECT&) {
        FormPaint(canvas);
        FOpeningTrace.Mark(L"background");
        FControls.PaintControls(canvas, rect);
        FOpeningTrace.Mark(L"buttons");
        TForm::Paint(canvas, rect);
    });
    FOpeningTrace.Mark(L"painted");
    // The All Programs tree is filled once what the user sees first is on the screen: a timer
    // comes after every pending paint, the lists' own included.
    if (!FListsStarted) {
        FListsStarted = true;
        ::SetTimer(Handle(), kStartListsTimer, 0, nullptr);
    }
}

namespace {

// The menu's gradient over a client of the given size: the colorization colour at the top edge to a
// dark grey at the middle, and back to it at the bottom edge.
bool FillMenuGradient(const TGdiplusSession& gdiplus, HDC dc, float fillWidth, float w, float h, uint32_t colour) {
    const uint32_t grey = 0xFF191919;
    const float half = h / 2;
    return gdiplus.FillVerticalGradient(dc, 0, 0, fillWidth, half, w, half, colour, grey) &&
        gdiplus.FillVerticalGradient(dc, 0, half, fillWidth, h, w, half, grey, colour);
}

// The gradient runs down only, so a narrow band of it is the whole of it: drawn once with GDI+ for
// as long as the size and the colour stay the same, and laid across at every paint as a pattern
// brush (stretching is slower, and a kept picture of the whole window would be held for good). The
// band is 32 pixels wide rather than one: Wine lays a pattern row by row one pattern width at a
// time (bench/NOTES.md). Null when it cannot be made.
HBRUSH MenuGradientBrush(HDC dc, int width, int height, uint32_t colour) {
    constexpr int kBandWidth = 32;
    static struct {
        int Width = 0, Height = 0;
        uint32_t Colour = 0;
        qmo::TGdiBrush Brush;
    } kept;
    if (kept.Brush && kept.Width == width && kept.Height == height && kept.Colour == colour) return kept.Brush.Get();
    kept.Brush.Reset();
    qmo::TGdiBitmap band(::CreateCompatibleBitmap(dc, kBandWidth, height));
    if (!band) return nullptr;
    {
        TGdiplusSession gdiplus;
        qmo::TMemoryDC memory(::CreateCompatibleDC(dc));
        qmo::TSelectObject select(memory.Get(), band.Get());
        if (!FillMenuGradient(gdiplus, memory.Get(), static_cast<float>(kBandWidth), static_cast<float>(width),
                              static_cast<float>(height), colour))
            return nullptr;
    }
    kept.Brush.Reset(::CreatePatternBrush(band.Get()));
    kept.Width = width;
    kept.Height = height;
    kept.Colour = colour;
    return kept.Brush.Get();
}

void FrameWith(HDC dc, const RECT& rect, COLORREF colour) {
    qmo::TGdiBrush brush(::CreateSolidBrush(colour));
    ::FrameRect(dc, &rect, brush.Get());
}

} // namespace

void TStartMenuForm::PrepareBackground() {
    RECT client{};
    ::GetClientRect(Handle(), &client);
    if (client.right <= 0 || client.bottom <= 0) return;
    const HDC dc = ::GetDC(Handle());
    if (!dc) return;
    (void)MenuGradientBrush(dc, client.right, client.bottom, ReadColorizationColor());
    ::ReleaseDC(Handle(), dc);
}

void TStartMenuForm::FormPaint(HDC dc) {
    RECT client{};
    ::GetClientRect(Handle(), &client);
    if (client.right <= 0 || client.bottom <= 0) return;
    if (const HBRUSH gradient = MenuGradientBrush(dc, client.right, client.bottom, FColorizationColor)) {
        // The left panel covers its part of the window: the gradient is laid round it only.
        const int saved = ::SaveDC(dc);
        if (FLeftPanel.Handle() && ::IsWindowVisible(FLeftPanel.Handle())) {
            const RECT panel = FLeftPanel.BoundsRect();
            ::ExcludeClipRect(dc, panel.left, panel.top, panel.right, panel.bottom);
        }
        ::SetBrushOrgEx(dc, 0, 0, nullptr);
        ::FillRect(dc, &client, gradient);
        ::RestoreDC(dc, saved);
    } else {
        TGdiplusSession gdiplus;
        (void)FillMenuGradient(gdiplus, dc, static_cast<float>(client.right), static_cast<float>(client.right),
                               static_cast<float>(client.bottom), FColorizationColor);
    }
    // The window's frame, and a frame around the left panel: 1-pixel outlines, the same pixels a
    // 1-pixel GDI+ pen draws along the rectangles' edges.
    FrameWith(dc, client, RGB(0, 0, 0));
    const RECT panel = FLeftPanel.BoundsRect();
    const int x = ScaleX(8) - 1, y = ScaleY(8) - 1;
    FrameWith(dc, {x, y, x + (panel.right - panel.left) + 2, y + (panel.bottom - panel.top) + 2}, RGB(100, 100, 100));
}

// ---- placement ---------------------------------------------------------------------------------

void TStartMenuForm::LocateStartButton() {
    RECT button{}, parent{}, monitor{};
    if (!Placement().FindStartButton || !Placement().FindStartButton(button, parent)) return;
    if (!Placement().MonitorRect || !Placement().MonitorRect({button.left, button.top}, monitor)) return;
    RECT window{};
    ::GetWindowRect(Handle(), &window);
    int x = FAnchorX, y = FAnchorY;
    AnchorFromStartButton(button, parent, monitor, window.right - window.left, window.bottom - window.top, x, y);
    FAnchorX = x;
    FAnchorY = y;
}

void TStartMenuForm::PlaceWindow() {
    LocateStartButton();
    UINT edge = 0;
    RECT taskbar{};
    if (!Placement().TaskbarPosition || !Placement().TaskbarPosition(edge, taskbar)) return;
    RECT client{};
    ::GetClientRect(Handle(), &client);
    POINT position{};
    if (!MenuPositionForTaskbar(edge, taskbar, FAnchorX, FAnchorY, client.right, client.bottom, position)) return;
    RECT window{};
    if (::GetWindowRect(Handle(), &window) && window.left == position.x && window.top == position.y) return;
    ::SetWindowPos(Handle(), nullptr, position.x, position.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// ---- commands ----------------------------------------------------------------------------------

void TStartMenuForm::OpenKnownFolder(REFKNOWNFOLDERID id) {
    IMalloc* allocator = nullptr;
    if (FAILED(::SHGetMalloc(&allocator)) || !allocator) return;
    qmo::TComPtr<IMalloc> malloc = qmo::TComPtr<IMalloc>::Attach(allocator);
    qmo::TCoTaskMem<ITEMIDLIST> list;
    if (FAILED(::SHGetKnownFolderIDList(id, 0, nullptr, list.Put())) || !list) return;
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof(info);
    info.fMask = SEE_MASK_IDLIST;
    info.lpVerb = L"open";
    info.lpIDList = list.Get();
    info.nShow = SW_SHOWNORMAL;
    if (Shell().OpenIdList) (void)Shell().OpenIdList(info);
}

void TStartMenuForm::ShowHelpAndSupport() {
    qmo::TComPtr<IHxHelpPane> pane;
    const HRESULT hr =
        ::CoCreateInstance(kCLSID_HxHelpPaneServer, nullptr, CLSCTX_ALL, kIID_IHxHelpPane, pane.PutVoid());
    if (FAILED(hr) || !pane) {
        // Shown by the framework's default error report, with the system's text for the error.
        wchar_t* text = nullptr;
        ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                         nullptr, static_cast<DWORD>(hr), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
        qmo::TLocalMem owner(text);
        std::string message = "Help and Support cannot be shown";
        if (text) message = WideToUtf8(text);
        throw std::runtime_error(message);
    }
    const qmo::TBstr url(::SysAllocString(L"mshelp://windows/?id=06f72b12-a5ac-4b58-87ae-9e6de3419916"));
    pane->DisplayTask(url.Get());
}

void TStartMenuForm::RunPromotedProduct(const std::wstring& pathTemplate, const std::wstring& urlKey) {
    std::wstring path = pathTemplate;
    const std::wstring token = L"%PROGRAMFILES%";
    for (size_t i = 0; i + token.size() <= path.size(); ++i) {
        if (SameTextOrdinal(std::wstring_view(path).substr(i, token.size()), token)) {
            std::wstring folder = GetProgramFilesFromRegistry();
            while (!folder.empty() && folder.back() == L'\\') folder.pop_back();
            path.replace(i, token.size(), folder);
            break;
        }
    }
    Close();
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        if (Shell().RunFile) (void)Shell().RunFile(nullptr, path.c_str(), nullptr);
    } else if (Settings) {
        Settings->OpenURL(LandingPageURL(urlKey), false);
    }
}

void TStartMenuForm::PersonalFolderBtnClick() { OpenKnownFolder(FOLDERID_Profile); }
void TStartMenuForm::DocumentsBtnClick() { OpenKnownFolder(FOLDERID_DocumentsLibrary); }
void TStartMenuForm::PicturesBtnClick() { OpenKnownFolder(FOLDERID_PicturesLibrary); }
void TStartMenuForm::MusicBtnClick() { OpenKnownFolder(FOLDERID_MusicLibrary); }

void TStartMenuForm::ComputerBtnClick() {
    Close();
    OpenKnownFolder(FOLDERID_ComputerFolder);
}

void TStartMenuForm::RunControlPanel(const wchar_t* parameters) {
    Close();
    const TStartMenuShell& shell = Shell();
    if (shell.RunFile) (void)shell.RunFile(L"open", L"control.exe", parameters);
}

void TStartMenuForm::ControlPanelBtnClick() { RunControlPanel(nullptr); }
void TStartMenuForm::DevicesAndPrintersBtnClick() { RunControlPanel(L"/name Microsoft.DevicesAndPrinters"); }
void TStartMenuForm::DefaultProgramsBtnClick() { RunControlPanel(L"/name Microsoft.DefaultPrograms"); }

void TStartMenuForm::HelpAndSupportBtnClick() { ShowHelpAndSupport(); }

void TStartMenuForm::Support24x7BtnClick() {
    if (Settings && Settings->SysOptButton) RunPromotedProduct(L"%PROGRAMFILES%\\Tunemax\\Tunemax.exe", L"URL_SOLP");
    else RunPromotedProduct(L"%PROGRAMFILES%\\Aidline\\AppAidline.exe", L"URL_24x7LP");
}

void TStartMenuForm::OnlineBackupBtnClick() { RunPromotedProduct(L"%PROGRAMFILES%\\Harbory\\HY.exe", L"URL_HYBLP"); }
void TStartMenuForm::PCProtectionBtnClick() { RunPromotedProduct(L"%PROGRAMFILES%\\Wardex\\Wardex.exe", L"URL_WDLP"); }

void TStartMenuForm::ReviewBtnClick() {
    if (Settings) Settings->OpenURL(Settings->GetURLReview(), true);
}

void TStartMenuForm::ShutDownBtnClick() { TPowerCommands(FController.Services().Power).ShutDown(); }

void TStartMenuForm::ShutDownArrowClick() {
    if (FShutDownMenu.Count() == 0) TPowerCommands(FController.Services().Power).FillMenu(FShutDownMenu);
    // The menu's top-left corner goes to the arrow button's bottom-right corner.
    const TAlphaButton& arrow = Button(TMenuButton::ShutDownArrow);
    POINT corner{arrow.Left() + arrow.Width(), arrow.Top() + arrow.Height()};
    ::ClientToScreen(Handle(), &corner);
    TPowerCommands::TrackMenu(FShutDownMenu, Handle(), corner);
}

// ---- search box --------------------------------------------------------------------------------

void TStartMenuForm::SetSearchText(const std::wstring& text) {
    auto onChange = std::move(FSearchBox.OnChange);
    FSearchBox.OnChange = nullptr;
    FSearchBox.SetText(text);
    FSearchBox.OnChange = std::move(onChange);
}

void TStartMenuForm::LeaveCue() {
    FSearchBox.Font.SetColor(clWindowText);
    FSearchBox.FontChanged();
    SetSearchText(L"");
}

void TStartMenuForm::ResetSearchBox() {
    FResultsView.reset();
    FSearchBox.Font.SetColor(clGrayText);
    FSearchBox.FontChanged();
    SetSearchText(FCueText);
    FSearchBox.SetRightButtonImageIndex(0);
}

void TStartMenuForm::OpenSearchResults(const std::wstring& text) {
    const auto& newResultsView = FController.Services().NewResultsView;
    if (!newResultsView) return;
    FResultsView = newResultsView(FMRUList.get(), FLeftPanel.Handle());
    if (!FResultsView) return;
    FSearchBox.SetRightButtonImageIndex(1);
    FResultsView->SetSearchText(text);
}

void TStartMenuForm::SearchBoxMouseDown(TMouseButton, UINT, int, int) {
    if (ShowsCue()) LeaveCue();
}

void TStartMenuForm::SearchBoxKeyDown(WORD& key, UINT shift) {
    if (ShowsCue() && key != VK_ESCAPE) {
        if (!(shift & TButtonedEdit::kShiftAlt)) LeaveCue();
        return;
    }
    switch (key) {
    case VK_RETURN:
        if (FResultsView && !FResultsView->ActivateSelected()) {
            const std::wstring text = FSearchBox.Text();
            Close();
            INT_PTR result = Shell().RunFile ? Shell().RunFile(nullptr, text.c_str(), nullptr) : 0;
            if (result == 2 && Settings && Settings->GetWebSearch()) Settings->OpenURL(GetSearchURL(text), false);
        }
        break;
    case VK_DOWN:
    case VK_UP:
        if (FResultsView && FResultsView->HasSelectedRow()) {
            FResultsView->SelectAdjacent(key == VK_DOWN);
            key = 0;
        }
        break;
    default:
        break;
    }
}

void TStartMenuForm::SearchBoxChange() {
    const std::wstring text = FSearchBox.Text();
    if (FResultsView) {
        if (!text.empty()) FResultsView->SetSearchText(text);
        else ResetSearchBox();
    } else {
        OpenSearchResults(text);
    }
}

void TStartMenuForm::SearchBoxRightButtonClick() {
    if (FResultsView) ResetSearchBox();
    else OpenSearchResults(FSearchBox.Text());
}

void TStartMenuForm::FormKeyDown(WORD& key, UINT) {
    if (key != VK_ESCAPE) return;
    if (FResultsView) {
        const HWND results = FResultsView->ResultsTree(), focus = ::GetFocus();
        const bool focusInResults = results && (focus == results || ::IsChild(results, focus));
        ResetSearchBox();
        // The focus would be left on the panel that held the results; typing goes on in the box.
        if (focusInResults) FSearchBox.SetFocus();
    } else {
        Close();
    }
}

void TStartMenuForm::FormKeyPress(wchar_t& key) {
    if (key == 27 || key == 13) key = 0;
}

} // namespace qmo
