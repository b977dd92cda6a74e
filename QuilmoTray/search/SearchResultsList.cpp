/*
 * Implements the search results list: a virtual draw tree showing rows that the search coordinator
 * hands over, which the list creates on the first text and owns. The presenter calls arrive on the
 * user-interface thread and update the tree and a view state. The after-paint handler turns that
 * state into status text. Each node holds a TShownRow copy, and clicks, Enter and the context menu
 * act on it.
 */
#include "search/SearchResultsList.h"

#include "shell/IconCache.h"
#include "settings/MRUList.h"
#include "settings/Settings.h"
#include "shell/ShellContextMenu.h"
#include "shell/ShellExecute.h"
#include "shell/SystemPaths.h"
#include "sysutil/SystemInfo.h"
#include "sysutil/TextUtils.h"

#include <commoncontrols.h>
#include <shellapi.h>

namespace qmo {

namespace {
constexpr int DefaultRowHeight = 22;
constexpr int SeeMoreRowHeight = 35;
} // namespace

// Returns null when the tree window cannot be created, so a caller gets either a working list or
// none.
std::unique_ptr<TSearchResultsView> NewSearchResultsList(TMRUList* recent, HWND parent) {
    auto list = std::make_unique<TSearchResultsList>();
    list->RecentList = recent;
    if (!list->Create(parent)) return nullptr;
    return list;
}

TSearchResultsList::TSearchResultsList(TSearchCoordinator::TSourceFactory sources, TSearchCoordinator::TClock clock)
    : FSources(std::move(sources)), FClock(std::move(clock)) {}

TSearchResultsList::~TSearchResultsList() {
    // The coordinator goes first: its hand-overs act on the tree.
    if (FCoordinator) {
        FCoordinator->Terminate();
        FCoordinator->WaitFor();
        FCoordinator.reset();
    }
    if (FIconSubscription) TIconCache::Instance().Unsubscribe(std::exchange(FIconSubscription, 0));
}

bool TSearchResultsList::Create(HWND parent) {
    // The rows ask the icon cache for their programs' own icons while they are drawn.
    SmallImages = TIconCache::Instance().Images(TIconSize::Small);
    if (!FIconSubscription)
        FIconSubscription = TIconCache::Instance().Subscribe([this] {
            // The callback may arrive before the tree window exists; it repaints only once a
            // handle is there.
            if (SearchVirtualTree.HandleAllocated()) SearchVirtualTree.Invalidate();
        });
    // Starting as ShowingResults means the after-paint draws no status text before the first
    // search.
    FViewState = TSearchViewState::ShowingResults;
    // Fonts and row heights are pixels at 96 dpi, scaled like the start menu that shows the list.
    FFormFont.Reset(::CreateFontW(-ScaleY(11), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                                  OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, L"Tahoma"));

    ShowContextMenu = [](const std::wstring& path, HWND owner, POINT screenPos) {
        (void)ShowShellContextMenuAt(owner, path, screenPos);
    };

    TVirtualDrawTree& tree = SearchVirtualTree;
    tree.SetScrollBars(TScrollStyle::None);
    tree.ShowHint = true;
    tree.SetDefaultNodeHeight(ScaleY(DefaultRowHeight));
    tree.SetFont(L"Segoe UI Semibold", ScaleY(11));
    tree.OnAfterPaint = [this](HDC dc, const RECT& client) { SearchVirtualTreeAfterPaint(dc, client); };
    tree.OnDrawHint = [this](HDC dc, PVirtualNode node, const RECT& rect) {
        SearchVirtualTreeDrawHint(dc, node, rect);
    };
    tree.OnDrawNode = [this](const TVTPaintInfo& info) { SearchVirtualTreeDrawNode(info); };
    tree.OnGetHintSize = [this](PVirtualNode node, RECT& rect) { SearchVirtualTreeGetHintSize(node, rect); };
    tree.OnGetPopupMenu = [this](PVirtualNode node, POINT pt, bool& askParent, TPopupMenu*&) {
        SearchVirtualTreeGetPopupMenu(node, pt, askParent);
    };
    tree.OnKeyAction = [this](WORD& key, TShiftState shift, bool& doDefault) {
        SearchVirtualTreeKeyAction(key, shift, doDefault);
    };
    tree.OnNodeClick = [this](PVirtualNode node, POINT) { SearchVirtualTreeNodeClick(node); };
    tree.AccessibleName = L"Search results";
    tree.OnGetText = [](PVirtualNode node) {
        const TShownRow* row = RowOf(node);
        return row ? row->Caption : std::wstring();
    };
    // The list covers the program list and the All Programs row, down to the search bevel.
    if (!tree.CreateIn(parent, 0, 0, ScaleX(252), ScaleY(454))) return false;
    // Raised to the top of the z-order and shown without activation.
    if (parent)
        ::SetWindowPos(tree.Handle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW | SWP_NOACTIVATE);
    return true;
}

void TSearchResultsList::SetSearchText(const std::wstring& text) {
    // Made lazily on the first text, with this list as presenter and the injected sources and
    // clock; empty ones fall back to the coordinator's defaults.
    if (!FCoordinator) FCoordinator = std::make_unique<TSearchCoordinator>(this, FSources, FClock);
    // The text is ASCII-lowered before it reaches the coordinator, so texts that differ only in
    // ASCII case count as the same query and do not start a new search.
    FCoordinator->SetQuery(LowerAsciiLetters(text));
}

TSearchResultsList::TShownRow* TSearchResultsList::RowOf(PVirtualNode node) {
    return TVirtualDrawTree::GetNodeData<TShownRow>(node);
}

bool TSearchResultsList::ActivateSelected() {
    PVirtualNode node = SearchVirtualTree.FocusedNode();
    if (!node) return false;
    ActivateNode(node);
    return true;
}

void TSearchResultsList::SelectAdjacent(bool next) {
    PVirtualNode node = SearchVirtualTree.FocusedNode();
    if (!node) return;
    // Moves focus by one visible row; at the first or last row nothing changes.
    PVirtualNode target = next ? SearchVirtualTree.GetNextVisible(node) : SearchVirtualTree.GetPreviousVisible(node);
    if (target) SearchVirtualTree.SetFocusedNode(target, true);
}

void TSearchResultsList::ActivateNode(PVirtualNode node) {
    const TShownRow* row = RowOf(node);
    if (!row) return;
    // The See-more row has no path. Activating it only signals the coordinator, which then removes
    // it and sends the remaining rows.
    if (row->Kind == TRowKind::SeeMore) {
        if (FCoordinator) FCoordinator->RequestShowMore();
        return;
    }
    const std::wstring path = row->Path;
    if (RecentList) RecentList->Add(path);
    (void)ShellExecuteInThread(nullptr, nullptr, path.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

void TSearchResultsList::SearchStarted() {
    // Searching makes the after-paint draw the Searching... line over the now empty tree.
    FViewState = TSearchViewState::Searching;
    // Announced again once the search has an outcome; not at every pause in typing.
    SearchVirtualTree.SetAccessibleStatus(L"");
    SearchVirtualTree.Clear();
    SearchVirtualTree.Invalidate();
}

void TSearchResultsList::SearchFinished(int resultCount) {
    // For example, 1 gives "1 result" and 5 gives "5 results". Zero switches to NoItems, whose
    // text and optional web-search line the after-paint draws.
    if (resultCount > 0) {
        FViewState = TSearchViewState::ShowingResults;
        SearchVirtualTree.SetAccessibleStatus(resultCount == 1 ? L"1 result"
                                                               : std::to_wstring(resultCount) + L" results");
    } else {
        FViewState = TSearchViewState::NoItems;
        SearchVirtualTree.SetAccessibleStatus(L"No items found.");
    }
    SearchVirtualTree.Invalidate();
}

void TSearchResultsList::RowAdded(TResultRow row) {
    const bool seeMore = row.Kind == TRowKind::SeeMore;
    PVirtualNode node = SearchVirtualTree.AddChild(nullptr, TShownRow(std::move(row)));
    // The See-more row is taller than a result row: 35 against 22 pixels at 96 dpi, both scaled.
    if (seeMore) SearchVirtualTree.SetNodeHeight(node, ScaleY(SeeMoreRowHeight));
    // The first row added after a clear gets focus, so Enter opens the top result at once.
    if (SearchVirtualTree.RootNodeCount() == 1) SearchVirtualTree.SetFocusedNode(node, false);
}

void TSearchResultsList::SeeMoreRowRemoved() {
    // Removes the last root node, found by walking siblings from the first; with no rows it does
    // nothing. It relies on the coordinator having checked that the last row is the See-more row.
    if (SearchVirtualTree.RootNodeCount() == 0) return;
    PVirtualNode last = SearchVirtualTree.GetFirst();
    for (PVirtualNode next = last; next; next = TVirtualDrawTree::NextSibling(next)) last = next;
    SearchVirtualTree.DeleteNode(last);
}

void TSearchResultsList::SearchVirtualTreeAfterPaint(HDC dc, const RECT& client) {
    const wchar_t* first = nullptr;
    if (FViewState == TSearchViewState::Searching) first = L"Searching...";
    else if (FViewState == TSearchViewState::NoItems) first = L"No items found.";
    if (!first) return;
    qmo::TSelectObject font(
        dc,
        SearchVirtualTree.Font() ? static_cast<HGDIOBJ>(SearchVirtualTree.Font()) : ::GetStockObject(DEFAULT_GUI_FONT));
    ::SetBkMode(dc, TRANSPARENT);
    const int width = client.right - client.left;
    // Centres each line in the client width. For example, with a width of 252 and a text 100
    // pixels wide, x is 126 − 50 = 76.
    auto draw = [&](const wchar_t* text, int y) {
        SIZE size{};
        ::GetTextExtentPoint32W(dc, text, static_cast<int>(wcslen(text)), &size);
        ::TextOutW(dc, width / 2 - size.cx / 2, y, text, static_cast<int>(wcslen(text)));
        return size;
    };
    draw(first, 10);
    if (FViewState == TSearchViewState::NoItems && Settings && Settings->GetWebSearch()) {
        const wchar_t* second = L"Press Enter to search the Web.";
        SIZE size{};
        ::GetTextExtentPoint32W(dc, second, static_cast<int>(wcslen(second)), &size);
        // The hint line sits at its own text height plus 12 pixels, just below the first line,
        // under the same font.
        draw(second, size.cy + 12);
    }
}

void TSearchResultsList::SearchVirtualTreeDrawNode(const TVTPaintInfo& info) {
    TShownRow* row = RowOf(info.Node);
    if (!row) return;
    RECT r = info.ContentRect;
    // The icon index is looked up from the cache on every paint and stored in the row. See-more
    // rows, or a missing image list, get no icon, but the caption is still indented by 24 scaled
    // pixels.
    if (row->Kind != TRowKind::SeeMore && SmallImages) {
        row->IconIndex = TIconCache::Instance().IndexOf(row->Path, row->Kind == TRowKind::Folder, TIconSize::Small);
        ::ImageList_Draw(SmallImages, row->IconIndex, info.Canvas, r.left + ScaleX(2), ScaleY(3), ILD_TRANSPARENT);
    }
    r.left += ScaleX(24);
    ::SetBkMode(info.Canvas, TRANSPARENT);
    ::DrawTextW(info.Canvas, row->Caption.c_str(), -1, &r, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
}

void TSearchResultsList::SearchVirtualTreeGetHintSize(PVirtualNode node, RECT& rect) {
    const TShownRow* row = RowOf(node);
    if (!row || row->Kind == TRowKind::SeeMore) {
        rect = {0, 0, 0, 0};
        return;
    }
    qmo::TWindowDC dc(SearchVirtualTree.Handle());
    qmo::TSelectObject font(dc.Get(),
                            FFormFont ? static_cast<HGDIOBJ>(FFormFont.Get()) : ::GetStockObject(DEFAULT_GUI_FONT));
    SIZE size{};
    ::GetTextExtentPoint32W(dc.Get(), row->Path.c_str(), static_cast<int>(row->Path.size()), &size);
    // The hint box is the path's extent in the form font plus 3 pixels on each side, matching the
    // -3 inset used when it is drawn.
    rect = {0, 0, size.cx + 6, size.cy + 6};
}

void TSearchResultsList::SearchVirtualTreeDrawHint(HDC dc, PVirtualNode node, const RECT& rect) {
    const TShownRow* row = RowOf(node);
    if (!row || row->Kind == TRowKind::SeeMore) return;
    qmo::TSelectObject font(dc, FFormFont ? static_cast<HGDIOBJ>(FFormFont.Get()) : ::GetStockObject(DEFAULT_GUI_FONT));
    qmo::TSelectObject pen(dc, ::GetStockObject(BLACK_PEN));
    // The brush selection is declared after the brush, so the old brush is restored before the
    // wrapper frees this one.
    qmo::TGdiBrush brush(::CreateSolidBrush(RGB(238, 248, 253)));
    qmo::TSelectObject brushSel(dc, brush.Get());
    ::Rectangle(dc, rect.left, rect.top, rect.right, rect.bottom);
    RECT inner = rect;
    ::InflateRect(&inner, -3, -3);
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, RGB(0, 0, 0));
    ::DrawTextW(dc, row->Path.c_str(), -1, &inner, DT_WORDBREAK);
}

void TSearchResultsList::SearchVirtualTreeGetPopupMenu(PVirtualNode node, POINT screenPos, bool& askParent) {
    const TShownRow* row = RowOf(node);
    askParent = false;
    if (!row || row->Kind == TRowKind::SeeMore) return;
    // Goes through the replaceable ShowContextMenu, which Create sets to the shell's context menu
    // for the path.
    if (ShowContextMenu) ShowContextMenu(row->Path, SearchVirtualTree.Handle(), screenPos);
}

void TSearchResultsList::SearchVirtualTreeKeyAction(WORD& key, TShiftState, bool&) {
    // Only Enter is handled; ActivateNode returns at once when the node has no row data.
    if (key == VK_RETURN) ActivateNode(SearchVirtualTree.FocusedNode());
}

// A click opens the row at once, or asks for more rows when it is the See-more row.
void TSearchResultsList::SearchVirtualTreeNodeClick(PVirtualNode node) { ActivateNode(node); }

} // namespace qmo
