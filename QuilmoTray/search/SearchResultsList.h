// The search results list (the design's TSearchForm), the view of the searches: a child control
// of the start menu's left panel, lying over the program list while the search box holds text.
// It owns the coordinator and presents its searches, keeping its own copy of every row; it draws
// the rows with their small shell icons and the status texts, shows a result's full path as a
// hint, opens a result on click or Enter and offers its shell context menu.
//
// Made by the start-menu window (through NewSearchResultsList) and freed by it; freeing stops
// the coordinator first (serving its hand-overs meanwhile), then the list's window goes.
// User-interface thread only; the coordinator's hand-overs call the TSearchPresenter members
// there.
#pragma once

#include "search/SearchCoordinator.h"
#include "search/SearchPresenter.h"
#include "startmenu/SearchResultsView.h"
#include "ui/VirtualDrawTree.h"
#include "UniqueHandle.h"

#include <commctrl.h>

#include <functional>
#include <memory>
#include <string>

namespace qmo {

class TMRUList;

enum class TSearchViewState { ShowingResults, Searching, NoItems };

class TSearchResultsList : public TSearchResultsView, public TSearchPresenter {
public:
    // A row as the list keeps it: the coordinator's row and the icon it was last drawn with.
    struct TShownRow : TResultRow {
        explicit TShownRow(TResultRow row) : TResultRow(std::move(row)) {}
        int IconIndex = 0;
    };

    // The coordinator's sources and clock; the defaults are the program's.
    explicit TSearchResultsList(TSearchCoordinator::TSourceFactory sources = {}, TSearchCoordinator::TClock clock = {});
    ~TSearchResultsList() override;
    TSearchResultsList(const TSearchResultsList&) = delete;
    TSearchResultsList& operator=(const TSearchResultsList&) = delete;

    // Makes the list's window, shown above its siblings, at the top left of `parent` (without
    // one, a top-level window that is never shown, as benchmarks and tests use); false when it
    // could not be made.
    [[nodiscard]] bool Create(HWND parent);

    TVirtualDrawTree SearchVirtualTree;
    // The icon cache's small list (not owned); null when it could not be made (rows without icons).
    HIMAGELIST SmallImages = nullptr;
    // Shows the shell context menu of a path, owned by a window, at a screen point: the shell's
    // own menu from creation on; tests may record the calls instead.
    std::function<void(const std::wstring& path, HWND owner, POINT screenPos)> ShowContextMenu;
    // Counts the launches of the rows: the start-menu window's recent-programs list, which
    // outlives this view; null counts nothing.
    TMRUList* RecentList = nullptr;

    [[nodiscard]] TSearchViewState ViewState() const noexcept { return FViewState; }
    [[nodiscard]] TSearchCoordinator* Coordinator() const noexcept { return FCoordinator.get(); }

    // TSearchResultsView
    HWND ResultsTree() override { return SearchVirtualTree.Handle(); }
    void SetSearchText(const std::wstring& text) override;
    bool ActivateSelected() override;
    bool HasSelectedRow() override { return SearchVirtualTree.FocusedNode() != nullptr; }
    void SelectAdjacent(bool next) override;

    // Opens the row's result, or asks the coordinator for the remaining rows.
    void ActivateNode(PVirtualNode node);
    [[nodiscard]] static TShownRow* RowOf(PVirtualNode node);

    // TSearchPresenter
    void SearchStarted() override;
    void SearchFinished(int resultCount) override;
    void RowAdded(TResultRow row) override;
    void SeeMoreRowRemoved() override;

private:
    void SearchVirtualTreeAfterPaint(HDC dc, const RECT& client);
    void SearchVirtualTreeDrawHint(HDC dc, PVirtualNode node, const RECT& rect);
    void SearchVirtualTreeDrawNode(const TVTPaintInfo& info);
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

// The factory the start-menu window calls: a list in `parent` that counts launches in `recent`.
std::unique_ptr<TSearchResultsView> NewSearchResultsList(TMRUList* recent, HWND parent);

} // namespace qmo
