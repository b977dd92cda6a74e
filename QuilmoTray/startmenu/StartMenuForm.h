// The start menu: a borderless window next to the taskbar's start button. The left half is a
// panel in the window colour with the program list, the "All Programs" row and the search box;
// the right half a column of picture buttons on a painted gradient, with the shut-down button and
// its arrow at the bottom.
//
// The start-menu controller makes one each time the menu is asked for and shows it; the window
// closes when it loses the activation, tells the controller and then frees itself (TCloseAction::Free). UI
// thread only.
//
// Making the window and its controls is most of an opening's time, so the controller makes the
// next opening's window ahead, while no menu is open: hidden, untitled (so it is no start menu to
// anyone looking for one) and referenced by nothing else. The opening that takes it does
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
#include "startmenu/StartMenuParts.h"
#include "ui/VirtualDrawTree.h"
#include "ui/Form.h"
#include "ui/PopupMenu.h"

#include <commctrl.h>
#include <shtypes.h>
#include <shobjidl.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qmo {

class TStartMenuController;

// The right column's buttons, top to bottom.
enum class TMenuButton {
    Review,
    PersonalFolder,
    Documents,
    Pictures,
    Music,
    Computer,
    ControlPanel,
    DevicesAndPrinters,
    DefaultPrograms,
    HelpAndSupport,
    Support24x7,
    OnlineBackup,
    PCProtection,
    ShutDown,
    ShutDownArrow,
};
constexpr size_t kMenuButtonCount = static_cast<size_t>(TMenuButton::ShutDownArrow) + 1;

class TStartMenuForm : public TForm {
public:
    // `madeAhead`: a window for a later opening, which BeginOpening turns into the menu.
    explicit TStartMenuForm(TStartMenuController& controller, bool madeAhead = false);
    ~TStartMenuForm() override;

    // Prepares the window for the opening that is about to show it: run by its creation, or by
    // the opening that takes a window made ahead.
    void BeginOpening();
    // False for a window made ahead whose settings, or the system's colours, high contrast,
    // theme or scale, changed since: it would show the old ones.
    [[nodiscard]] bool StillCurrent() const;

    [[nodiscard]] const TStartMenuParts& Parts() const noexcept { return FParts; }
    [[nodiscard]] TAlphaButton& Button(TMenuButton id) noexcept { return FButtons[static_cast<size_t>(id)]; }

    // What the window shows at the moment.
    [[nodiscard]] bool Activated() const noexcept { return FActivated; }
    [[nodiscard]] bool ShowingRecent() const noexcept { return FShowingRecent; }
    [[nodiscard]] bool ShowsCue() const noexcept { return FSearchBox.Font.Color() == clGrayText; }
    // The search box's placeholder, taken at the opening.
    [[nodiscard]] const std::wstring& CueText() const noexcept { return FCueText; }
    [[nodiscard]] TSearchResultsView* ResultsView() const noexcept { return FResultsView.get(); }
    // The recent-programs list while the window lives.
    [[nodiscard]] TMRUList* RecentList() const noexcept { return FMRUList.get(); }
    // The top level of All Programs is complete (kept rows or both loaders done).
    [[nodiscard]] bool ProgramsListed() const noexcept { return FProgramsListed; }
    // The loaders and the tree's handlers are there (until the window is being destroyed).
    [[nodiscard]] bool ProgramsAttached() const noexcept { return FPrograms != nullptr; }
    [[nodiscard]] class TRecentProgramsList* RecentView() const noexcept { return FRecentView.get(); }
    [[nodiscard]] const std::wstring& UserProgramsFolder() const noexcept { return FUserProgramsFolder; }
    [[nodiscard]] int32_t AnchorX() const noexcept { return FAnchorX; }
    // The colour the gradient is painted from; the opening reads the system's.
    void SetColorizationColor(uint32_t colour) noexcept { FColorizationColor = colour; }

    // Switches the left panel between the recent programs and the All Programs tree.
    void ToggleView();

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
    void StartProgramsList();
    void AllProgramsDrawNode(const TVTPaintInfo& info);
    void AllProgramsNodeClick();
    void FormCreate() override;
    void FormDestroy() override;
    void FormActivate();
    void FormPaint(HDC dc);
    // Makes the gradient the next paint needs while no one waits for it.
    void PrepareBackground();
    // Draws the window made ahead once, off the screen, so that what its paint keeps is kept.
    void Rehearse();
    // Moves the window against the taskbar next to the start button.
    void PlaceWindow();
    void LocateStartButton();

    // Commands of the right column.
    void OpenKnownFolder(REFKNOWNFOLDERID id);
    void ShowHelpAndSupport();
    void RunPromotedProduct(const std::wstring& pathTemplate, const std::wstring& urlKey);
    void RunControlPanel(const wchar_t* parameters);
    [[nodiscard]] const struct TStartMenuShell& Shell() const noexcept;
    [[nodiscard]] const struct TPlacementSeam& Placement() const noexcept;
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

    // Search box.
    void LeaveCue();
    void ResetSearchBox();
    void OpenSearchResults(const std::wstring& text);
    void SetSearchText(const std::wstring& text); // with OnChange detached
    void SearchBoxMouseDown(TMouseButton button, UINT keys, int x, int y);
    void SearchBoxKeyDown(WORD& key, UINT shift);
    void SearchBoxChange();
    void SearchBoxRightButtonClick();
    void FormKeyDown(WORD& key, UINT shift);
    void FormKeyPress(wchar_t& key);

    // What the window shows of the settings, read when it was made.
    struct TMenuSettings {
        bool WebSearch = false, HighlightedBtns = false, SysOptButton = false;
        double InstallDate = 0;
        static TMenuSettings Read();
        bool operator==(const TMenuSettings&) const = default;
    };
    void ApplySettings();
    // What the window's looks were made from besides the settings: the system's colours (the
    // controls resolve theirs when they are made), high contrast, the visual style and the scale.
    struct TSystemLook {
        std::array<COLORREF, COLOR_MENUBAR + 1> Colors{};
        bool HighContrast = false, Themed = false;
        std::wstring Theme;
        int ScaledX = 0, ScaledY = 0;
        static TSystemLook Read();
        bool operator==(const TSystemLook&) const = default;
    };

    struct TColumn;
    // The right column from one table (StartMenuForm.cpp): its buttons and the bevels between
    // them.
    std::array<TAlphaButton, kMenuButtonCount> FButtons;
    std::array<TBevel, 3> FColumnBevels;
    // Left panel: the program list and the "All Programs" row take its upper part, the search
    // box the bottom.
    TPanel FLeftPanel;
    TBevel FSearchBevel;
    TAlphaImage FSearchBoxBackground;
    TButtonedEdit FSearchBox;
    // The All Programs tree and the "All Programs" / "Back" row. The tree is filled after the
    // window's first paint: from the rows kept since the last opening when the Programs folders
    // have not changed, else by the loaders.
    TVirtualDrawTree FProgramsTree;
    TVirtualDrawTree FAllProgramsRow;
    // The arrow's menu of the other power and session commands, filled at its first popup.
    TPopupMenu FShutDownMenu;
    // The menu's pictures, loaded once for the life of the program and shared by its windows.
    TAlphaBitmapList& FPictures;
    HIMAGELIST FSearchGlyphs = nullptr; // 0: magnifying glass, 1: cross; shared, not owned
    TAlphaBitmapImage &FArrowLeft, &FArrowRight; // shared, like FPictures

    TStartMenuController& FController;
    TStartMenuParts FParts;
    std::wstring FUserProgramsFolder, FCommonProgramsFolder;
    std::wstring FCueText;
    int32_t FAnchorX = 0, FAnchorY = 0;
    uint32_t FColorizationColor = 0;
    bool FShowingRecent = false;
    bool FActivated = false;

    std::unique_ptr<class TProgramsTree> FPrograms;
    std::unique_ptr<class TLoadFolderContentThr> FUserLoader, FCommonLoader;
    bool FProgramsListed = false;
    std::unique_ptr<class TRecentProgramsList> FRecentView;

    TOpeningTrace FOpeningTrace;
    TControlHost FControls;
    bool FMadeAhead = false; // made for a later opening and not yet taken by one
    TMenuSettings FSettings;
    TSettingsChangeWatch FSettingsWatch;
    TSystemLook FLook;
    uint64_t FProgramsGeneration = 0; // the Programs folders' change count when listing began
    bool FListsStarted = false;
    bool FClosing = false; // Close has run: the window goes once the current message is done
    bool FLostActivation = false; // it closed because another window took the activation
    // The recent-programs list while the window lives; the recent view, the All Programs tree
    // and the search results count their launches in it.
    std::unique_ptr<TMRUList> FMRUList;
    std::unique_ptr<TSearchResultsView> FResultsView;
    // Keys and screen readers; made when first needed.
    class TStartMenuNavigator& Navigator();
    std::unique_ptr<class TStartMenuNavigator> FNavigator;
};

} // namespace qmo
