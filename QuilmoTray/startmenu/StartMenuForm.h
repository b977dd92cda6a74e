// The start menu: a borderless window next to the taskbar's start button. The left half is a
// panel in the window colour with the program list, the "All Programs" row and the search box;
// the right half a column of picture buttons on a painted gradient, with the shut-down button and
// its arrow at the bottom.
//
// The tray form creates one (through CreateStartMenuForm) each time the menu is asked for and
// shows it; the window closes when it loses the activation and then frees itself (caFree). Its
// destruction clears the process-wide references it set, `StartMenuForm` last. UI thread only.
//
// Making the window and its controls is most of an opening's time, so the resident program makes
// the next opening's window ahead, while no menu is open: hidden, untitled (so it is no start
// menu to anyone looking for one) and referenced by nothing. The opening that takes it does
// everything that depends on the moment (the recent programs read afresh, the settings, the
// placement, the title), so it opens exactly as a window made then would.
#pragma once

#include "controls/AlphaBitmapList.h"
#include "controls/AlphaButton.h"
#include "controls/AlphaImage.h"
#include "controls/Bevel.h"
#include "controls/ButtonedEdit.h"
#include "controls/ControlHost.h"
#include "controls/GdiplusSession.h"
#include "controls/Panel.h"
#include "settings/MRUList.h"
#include "settings/SettingsChangeWatch.h"
#include "startmenu/OpeningTrace.h"
#include "startmenu/SearchResultsView.h"
#include "ui/VirtualDrawTree.h"
#include "ui/Form.h"
#include "ui/PopupMenu.h"

#include <commctrl.h>
#include <shtypes.h>
#include <shobjidl.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TStartMenuForm : public TForm {
public:
    // `madeAhead`: a window for a later opening, which BeginOpening turns into the menu.
    explicit TStartMenuForm(bool madeAhead = false);
    ~TStartMenuForm() override;

    // Prepares the window for the opening that is about to show it: run by its creation, or by
    // the opening that takes a window made ahead.
    void BeginOpening();
    // False for a window made ahead whose settings changed since: it would show the old ones.
    [[nodiscard]] bool StillCurrent() const;

    // Right column.
    TAlphaButton ReviewBtn, PersonalFolderBtn, DocumentsBtn, PicturesBtn, MusicBtn, ComputerBtn, ControlPanelBtn,
        DevicesAndPrintersBtn, DefaultProgramsBtn, HelpAndSupportBtn, Support24x7Btn, OnlineBackupBtn, PCProtectionBtn,
        ShutDownBtn, ShutDownArrow;
    TBevel Bevel1, Bevel2, Bevel4;
    // Left panel: the program list and the "All Programs" row take its upper part (their views
    // become children of the panel), the search box the bottom.
    TPanel LeftPanel;
    TBevel Bevel3;
    TAlphaImage SearchBoxBkGdImg;
    TButtonedEdit SearchBox;
    // The menu's pictures, loaded once for the life of the program and shared by its windows.
    TAlphaBitmapList& AlphaBitmapList;
    HIMAGELIST ImageList = nullptr; // 0: magnifying glass, 1: cross; shared, not owned

    std::wstring UserProgramsFolder, CommonProgramsFolder;
    int32_t AnchorX = 0, AnchorY = 0;
    uint32_t ColorizationColor = 0;
    TAlphaBitmapImage &ArrowLeft, &ArrowRight; // shared, like AlphaBitmapList
    bool ShowingRecent = false;
    bool Activated = false;

    // Moves the window against the taskbar next to the start button.
    void PlaceWindow();
    void LocateStartButton();
    // Switches the left panel between the recent programs and the All Programs tree.
    void ToggleView();

    // The left panel's lists: the All Programs tree, the "All Programs" / "Back" row, and the
    // loaders that fill the tree while the window lives. The tree is filled after the window's
    // first paint: from the rows kept since the last opening when the Programs folders have not
    // changed, else by the loaders.
    TVirtualDrawTree NavigationVirtualTree;
    TVirtualDrawTree AllPrograms;
    std::unique_ptr<class TProgramsTree> Programs;
    std::unique_ptr<class TLoadFolderContentThr> UserLoader, CommonLoader;
    bool ProgramsListed = false; // the top level is complete (kept rows or both loaders done)
    void StartProgramsList();
    std::unique_ptr<class TMRUForm> MRUFormView;

    // Commands.
    void OpenKnownFolder(REFKNOWNFOLDERID id);
    void ShowHelpAndSupport();
    void RunPromotedProduct(const std::wstring& pathTemplate, const std::wstring& urlKey);

    // Search box.
    void LeaveCue();
    void ResetSearchBox();
    void OpenSearchResults(const std::wstring& text);
    [[nodiscard]] bool ShowsCue() const noexcept { return SearchBox.Font.Color() == clGrayText; }

    // Handlers (bound to the controls when the window is created).
    void PersonalFolderBtnClick();
    void DocumentsBtnClick();
    void PicturesBtnClick();
    void MusicBtnClick();
    void ComputerBtnClick();
    void ControlPanelBtnClick();
    void DevicesAndPrintersBtnClick();
    void DefaultProgramsBtnClick();
    void HelpAndSupportBtnClick();
    void Support24x7BtnClick();
    void OnlineBackupBtnClick();
    void PCProtectionBtnClick();
    void ReviewBtnClick();
    // The shut-down button and its menu belong to the power commands.
    void ShutDownBtnClick();
    void ShutDownArrowClick();
    // The arrow's menu of the other power and session commands, filled at its first popup.
    TPopupMenu ShutDownPopupMenu;
    void SearchBoxMouseDown(TMouseButton button, UINT keys, int x, int y);
    void SearchBoxKeyDown(WORD& key, UINT shift);
    void SearchBoxChange();
    void SearchBoxRightButtonClick();
    void FormKeyDown(WORD& key, UINT shift);
    void FormKeyPress(wchar_t& key);

    TControlHost& Controls() noexcept { return FControls; }

protected:
    void CreateParams(TCreateParams& params) override;
    void DoClose(TCloseAction& action) override;
    void DoKeyDown(WORD& key, UINT shift) override;
    void DoKeyPress(wchar_t& key) override;
    LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void Paint(HDC dc, const RECT& rect) override;

private:
    void CreateControls();
    void CreateLeftPanelLists();
    void DestroyLeftPanelLists();
    void AllProgramsDrawNode(const TVTPaintInfo& info);
    void AllProgramsNodeClick();
    void FormCreate() override;
    void FormDestroy() override;
    void FormActivate();
    void FormPaint(HDC dc);
    // Makes the gradient the next paint needs while no one waits for it.
    void PrepareBackground();
    void SetSearchText(const std::wstring& text); // with OnChange detached
    void SetupButton(TAlphaButton& button, int x, int y, const wchar_t* caption, void (TStartMenuForm::*click)());

    // What the window shows of the settings, read when it was made.
    struct TMenuSettings {
        bool WebSearch = false, HighlightedBtns = false, SysOptButton = false;
        double InstallDate = 0;
        static TMenuSettings Read();
        bool operator==(const TMenuSettings&) const = default;
    };
    void ApplySettings();

    TOpeningTrace FOpeningTrace;
    TControlHost FControls;
    bool FMadeAhead = false; // made for a later opening and not yet taken by one
    TMenuSettings FSettings;
    TSettingsChangeWatch FSettingsWatch;
    std::vector<std::wstring> FFilledRecent; // the list entries the recent rows were made from
    uint64_t FProgramsGeneration = 0; // the Programs folders' change count when listing began
    bool FListsStarted = false;
    bool FClosing = false; // Close has run: the window goes once the current message is done
    bool FLostActivation = false; // it closed because another window took the activation
    std::unique_ptr<TMRUList> FMRUList;
    std::unique_ptr<TSearchResultsView> FSearchForm;
    // Keys and screen readers; made when first needed.
    class TStartMenuNavigator& Navigator();
    std::unique_ptr<class TStartMenuNavigator> FNavigator;
};

// The factory the tray form calls to open the menu: the window made ahead when there is one.
TForm* NewStartMenuForm();
// From `on` until turned off, a window for the next opening is made whenever none is open or
// waiting: soon after this call, and after each menu is destroyed. Turning it off frees the one
// waiting. The resident program's choice; UI thread only.
void KeepStartMenuFormReady(bool on);
// The one open start-menu window, or null. The start-menu window clears it when it is destroyed.
extern TForm* StartMenuForm;
// When the last start-menu window went away after losing the activation (GetTickCount64), or 0;
// set by the start-menu window, cleared by the toggle that takes it as the start button's release.
extern ULONGLONG StartMenuClosedTick;
// The placeholder of the search box while it shows no typed text.
extern std::wstring CueText;
// The recent-programs list while a start-menu window is open (not while one waits, made ahead).
extern TMRUList* MRUList;
