// The left panel's program lists of the start-menu window: the recent programs view, the All
// Programs tree with its loaders, and the "All Programs" / "Back" row that switches between them.
#include "startmenu/StartMenuForm.h"

#include "startmenu/LoadFolderContentThr.h"
#include "startmenu/MRUForm.h"
#include "startmenu/ProgramsModel.h"
#include "startmenu/ProgramsTree.h"
#include "sysutil/SystemInfo.h"
#include "ui/Thread.h"

#include "UniqueHandle.h"

void TStartMenuForm::CreateLeftPanelLists() {
    const HWND panel = LeftPanel.Handle();

    TVirtualDrawTree& tree = NavigationVirtualTree;
    tree.SetDefaultNodeHeight(ScaleY(22));
    tree.SetFont(L"Segoe UI Semibold", ScaleY(11));
    tree.SetIndent(ScaleX(TVirtualDrawTree::kDefaultIndent));
    tree.ShowHint = false;
    (void)tree.CreateIn(panel, 0, 0, ScaleX(252), ScaleY(420));
    Programs = std::make_unique<TProgramsTree>(tree, UserProgramsFolder, CommonProgramsFolder);
    Programs->MRUList = FMRUList.get();
    Programs->CloseMenu = [this] { Close(); };
    Programs->BindTreeEvents();
    Programs->OnTopLevelLoaded = [this] {
        ProgramsListed = true;
        TProgramsModel::Instance().Keep(NavigationVirtualTree, FProgramsGeneration);
    };

    AllPrograms.SetDefaultNodeHeight(ScaleY(24));
    AllPrograms.SetFont(L"Segoe UI Semibold", ScaleY(11));
    AllPrograms.SetScrollBars(ssNone);
    AllPrograms.ShowHint = false;
    (void)AllPrograms.CreateIn(panel, 0, ScaleY(431), ScaleX(252), ScaleY(24));
    AllPrograms.AddChild(nullptr);
    AllPrograms.OnDrawNode = [this](const TVTPaintInfo& info) { AllProgramsDrawNode(info); };
    AllPrograms.OnNodeClick = [this](PVirtualNode, POINT) { AllProgramsNodeClick(); };
    // Tab goes down the panel: the list, the "All Programs" row, then the search box (made
    // before the lists, so it is moved behind them).
    ::SetWindowPos(SearchBox.Handle(), HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);

    // Never shown itself: its list moves into the panel while the recent programs are showing.
    MRUFormView = std::make_unique<TMRUForm>(FMRUList.get());
    (void)MRUFormView->CreateHandle();
}

void TStartMenuForm::StartProgramsList() {
    if (!Programs || UserLoader || ProgramsListed) return;
    TProgramsModel& model = TProgramsModel::Instance();
    FProgramsGeneration = model.Generation();
    if (model.Restore(NavigationVirtualTree)) {
        Programs->IndexTopLevel();
        ProgramsListed = true;
        return;
    }
    CommonLoader.reset();
    UserLoader = TThread::StartNew<TLoadFolderContentThr>(*Programs, false, &CommonLoader);
}

void TStartMenuForm::DestroyLeftPanelLists() {
    // The loaders first (the user loader may still hand the all-users loader over), then the icon
    // loader; each wait keeps serving their hand-overs to this thread. The recent programs view is
    // gone by now: it must give its list back while the panel still exists.
    if (UserLoader) {
        UserLoader->Terminate();
        UserLoader->WaitFor();
        UserLoader.reset();
    }
    if (CommonLoader) {
        CommonLoader->Terminate();
        CommonLoader->WaitFor();
        CommonLoader.reset();
    }
    // What this opening listed, folders opened meanwhile included, serves the next one.
    if (Programs && ProgramsListed) TProgramsModel::Instance().Keep(NavigationVirtualTree, FProgramsGeneration);
    Programs.reset();
}

void TStartMenuForm::ToggleView() {
    ShowingRecent = !ShowingRecent;
    AllPrograms.Invalidate();
    if (!MRUFormView) return;
    TVirtualDrawTree& recent = MRUFormView->MRUVirtualTree;
    if (ShowingRecent) {
        MRUFormView->Fill();
        FFilledRecent = FMRUList ? FMRUList->Items : std::vector<std::wstring>{};
        NavigationVirtualTree.Hide();
        recent.SetParentWindow(LeftPanel.Handle());
        recent.SetBounds(0, 0, ScaleX(252), ScaleY(420));
        // First in the panel's tab order, as the tree it stands in for.
        ::SetWindowPos(recent.Handle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        recent.Show();
    } else {
        recent.Hide();
        recent.SetParentWindow(MRUFormView->Handle());
        NavigationVirtualTree.Show();
        StartProgramsList();
    }
}

void TStartMenuForm::AllProgramsDrawNode(const TVTPaintInfo& info) {
    RECT r = info.ContentRect;
    r.left += ScaleX(35);
    const wchar_t* text = ShowingRecent ? L"All Programs" : L"Back";
    ::DrawTextW(info.Canvas, text, -1, &r, DT_END_ELLIPSIS | DT_NOPREFIX | DT_SINGLELINE | DT_VCENTER);
    TAlphaBitmapImage& arrow = ShowingRecent ? ArrowRight : ArrowLeft;
    arrow.StretchDraw(info.Canvas, ScaleX(8), ScaleY(5), ScaleX(16) - ScaleX(8), ScaleY(17) - ScaleY(5), true);
}

void TStartMenuForm::AllProgramsNodeClick() {
    ToggleView();
    ::SetFocus(SearchBox.Handle());
}
