// The left panel's program lists of the start-menu window: the recent programs view, the All
// Programs tree with its loaders, and the "All Programs" / "Back" row that switches between them.
#include "startmenu/StartMenuForm.h"

#include "startmenu/LoadFolderContentThr.h"
#include "startmenu/RecentProgramsList.h"
#include "startmenu/ProgramsModel.h"
#include "startmenu/ProgramsTree.h"
#include "sysutil/SystemInfo.h"
#include "ui/Thread.h"

#include "UniqueHandle.h"

namespace qmo {

void TStartMenuForm::CreateLeftPanelLists() {
    const HWND panel = FLeftPanel.Handle();

    TVirtualDrawTree& tree = FProgramsTree;
    tree.SetDefaultNodeHeight(ScaleY(22));
    tree.SetFont(L"Segoe UI Semibold", ScaleY(11));
    tree.SetIndent(ScaleX(TVirtualDrawTree::kDefaultIndent));
    tree.ShowHint = false;
    (void)tree.CreateIn(panel, 0, 0, ScaleX(252), ScaleY(420));
    FPrograms = std::make_unique<TProgramsTree>(tree, FUserProgramsFolder, FCommonProgramsFolder);
    FPrograms->MRUList = FMRUList.get();
    FPrograms->CloseMenu = [this] { Close(); };
    FPrograms->BindTreeEvents();
    FPrograms->OnTopLevelLoaded = [this] {
        FProgramsListed = true;
        TProgramsModel::Instance().Keep(FProgramsTree, FProgramsGeneration);
    };

    FAllProgramsRow.SetDefaultNodeHeight(ScaleY(24));
    FAllProgramsRow.SetFont(L"Segoe UI Semibold", ScaleY(11));
    FAllProgramsRow.SetScrollBars(TScrollStyle::None);
    FAllProgramsRow.ShowHint = false;
    (void)FAllProgramsRow.CreateIn(panel, 0, ScaleY(431), ScaleX(252), ScaleY(24));
    FAllProgramsRow.AddChild(nullptr);
    FAllProgramsRow.OnDrawNode = [this](const TVTPaintInfo& info) { AllProgramsDrawNode(info); };
    FAllProgramsRow.OnNodeClick = [this](PVirtualNode, POINT) { AllProgramsNodeClick(); };
    // Tab goes down the panel: the list, the "All Programs" row, then the search box (made
    // before the lists, so it is moved behind them).
    ::SetWindowPos(FSearchBox.Handle(), HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);

    // In the list's place, shown while the recent programs are on display.
    FRecentView = std::make_unique<TRecentProgramsList>(FMRUList.get());
    if (!FRecentView->Create(panel, 0, 0, ScaleX(252), ScaleY(420))) FRecentView.reset();
}

void TStartMenuForm::StartProgramsList() {
    if (!FPrograms || FUserLoader || FProgramsListed) return;
    TProgramsModel& model = TProgramsModel::Instance();
    FProgramsGeneration = model.Generation();
    if (model.Restore(FProgramsTree)) {
        FPrograms->IndexTopLevel();
        FProgramsListed = true;
        return;
    }
    FCommonLoader.reset();
    FUserLoader = TThread::StartNew<TLoadFolderContentThr>(*FPrograms, false, &FCommonLoader);
}

void TStartMenuForm::DestroyLeftPanelLists() {
    // The loaders first (the user loader may still hand the all-users loader over), then the icon
    // loader; each wait keeps serving their hand-overs to this thread.
    if (FUserLoader) {
        FUserLoader->Terminate();
        FUserLoader->WaitFor();
        FUserLoader.reset();
    }
    if (FCommonLoader) {
        FCommonLoader->Terminate();
        FCommonLoader->WaitFor();
        FCommonLoader.reset();
    }
    // What this opening listed, folders opened meanwhile included, serves the next one.
    if (FPrograms && FProgramsListed) TProgramsModel::Instance().Keep(FProgramsTree, FProgramsGeneration);
    FPrograms.reset();
}

void TStartMenuForm::ToggleView() {
    FShowingRecent = !FShowingRecent;
    FAllProgramsRow.Invalidate();
    if (!FRecentView) return;
    TVirtualDrawTree& recent = FRecentView->Tree;
    if (FShowingRecent) {
        FRecentView->Fill();
        FProgramsTree.Hide();
        // First in the panel's tab order, as the tree it stands in for.
        ::SetWindowPos(recent.Handle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        recent.Show();
    } else {
        recent.Hide();
        FProgramsTree.Show();
        StartProgramsList();
    }
}

void TStartMenuForm::AllProgramsDrawNode(const TVTPaintInfo& info) {
    RECT r = info.ContentRect;
    r.left += ScaleX(35);
    const wchar_t* text = FShowingRecent ? L"All Programs" : L"Back";
    ::DrawTextW(info.Canvas, text, -1, &r, DT_END_ELLIPSIS | DT_NOPREFIX | DT_SINGLELINE | DT_VCENTER);
    TAlphaBitmapImage& arrow = FShowingRecent ? FArrowRight : FArrowLeft;
    arrow.StretchDraw(info.Canvas, ScaleX(8), ScaleY(5), ScaleX(16) - ScaleX(8), ScaleY(17) - ScaleY(5), true);
}

void TStartMenuForm::AllProgramsNodeClick() {
    ToggleView();
    ::SetFocus(FSearchBox.Handle());
}

} // namespace qmo
