// The search results list (the design's TSearchForm), the view of the searches: the form is
// never shown; its tree `SearchVirtualTree` is moved into the start menu's left panel while the
// search box holds text. It owns the coordinator, draws the result rows with their small shell
// icons and the status texts, shows a result's full path as a hint, opens a result on click or
// Enter and offers its shell context menu.
//
// Created by the start-menu window (through CreateSearchResultsView) and freed by it; freeing
// stops the coordinator first (serving its hand-overs meanwhile), then takes the tree back.
// User-interface thread only, except that the coordinator's and icon loader's hand-overs call
// the Show*/AddRow/DeleteLastRow/RepaintRow members on that thread.
#pragma once

#include "search/SearchCoordinator.h"
#include "startmenu/SearchResultsView.h"
#include "ui/Form.h"
#include "ui/VirtualDrawTree.h"
#include "UniqueHandle.h"

#include <commctrl.h>

#include <functional>
#include <memory>
#include <string>

enum class TSearchViewState { ShowingResults, Searching, NoItems };

class TSearchResultsList : public TForm, public TSearchResultsView {
public:
    // The coordinator's sources and clock; the defaults are the program's.
    explicit TSearchResultsList(TSearchCoordinator::TSourceFactory sources = {}, TSearchCoordinator::TClock clock = {});
    ~TSearchResultsList() override;

    TVirtualDrawTree SearchVirtualTree;
    // The icon cache's small list (not owned); null when it could not be made (rows without icons).
    HIMAGELIST SmallImages = nullptr;
    // Shows the shell context menu of a path, owned by a window, at a screen point: the shell's
    // own menu from creation on; tests may record the calls instead.
    std::function<void(const std::wstring& path, HWND owner, POINT screenPos)> ShowContextMenu;

    [[nodiscard]] TSearchViewState ViewState() const noexcept { return FViewState; }
    [[nodiscard]] TSearchCoordinator* Coordinator() const noexcept { return FCoordinator.get(); }

    // TSearchResultsView
    HWND ResultsTree() override { return SearchVirtualTree.Handle(); }
    SIZE ResultsTreeSize() override;
    void SetSearchText(const std::wstring& text) override;
    bool ActivateSelected() override;
    bool HasSelectedRow() override { return SearchVirtualTree.FocusedNode() != nullptr; }
    void SelectAdjacent(bool next) override;

    // Opens the row's result, or asks the coordinator for the remaining rows.
    void ActivateNode(PVirtualNode node);
    [[nodiscard]] static TFileItem* ItemOf(PVirtualNode node);

    // The coordinator's and the icon loader's calls (on the user-interface thread).
    void ShowSearching();
    void ShowResultsState();
    void ShowNoItems();
    void AddRow(TSearchCoordinator* thread);
    void DeleteLastRow();
    void RepaintRow(PVirtualNode row);

protected:
private:
    void FormCreate() override;
    void FormDestroy() override;
    void SearchVirtualTreeAfterPaint(HDC dc, const RECT& client);
    void SearchVirtualTreeDrawHint(HDC dc, PVirtualNode node, const RECT& rect);
    void SearchVirtualTreeDrawNode(const TVTPaintInfo& info);
    void SearchVirtualTreeFreeNode(PVirtualNode node);
    void SearchVirtualTreeGetHintSize(PVirtualNode node, RECT& rect);
    void SearchVirtualTreeGetPopupMenu(PVirtualNode node, POINT screenPos, bool& askParent);
    void SearchVirtualTreeKeyAction(WORD& key, TShiftState shift, bool& doDefault);
    void SearchVirtualTreeNodeClick(PVirtualNode node);

    TSearchCoordinator::TSourceFactory FSources;
    TSearchCoordinator::TClock FClock;
    std::unique_ptr<TSearchCoordinator> FCoordinator;
    int FIconSubscription = 0;
    qmo::TGdiFont FFormFont; // Tahoma, for the hints
    TSearchViewState FViewState = TSearchViewState::ShowingResults;
};

// The factory the start-menu window calls.
std::unique_ptr<TSearchResultsView> NewSearchResultsList();
