// The search results view as the start-menu window uses it. The search subsystem provides the
// view and sets CreateSearchResultsView; until then the search box keeps its looks but opens no
// results.
//
// The window owns the view it creates (while `SearchForm` points to it); UI thread only.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

class TSearchResultsView {
public:
    virtual ~TSearchResultsView() = default;
    // The results list window; the start menu makes it a child of its left panel.
    [[nodiscard]] virtual HWND ResultsTree() = 0;
    // The size the list takes in the left panel (pixels at the current DPI).
    [[nodiscard]] virtual SIZE ResultsTreeSize() = 0;
    virtual void SetSearchText(const std::wstring& text) = 0;
    // Starts the selected result row; false when no row is selected.
    [[nodiscard]] virtual bool ActivateSelected() = 0;
    [[nodiscard]] virtual bool HasSelectedRow() = 0;
    // Moves the selection to the next (or previous) row in display order and scrolls it into
    // view; nothing when there is no such row.
    virtual void SelectAdjacent(bool next) = 0;
};

// The view while search results are shown, else null.
extern TSearchResultsView* SearchForm;
// Makes a new results view; null until the search subsystem is part of the program.
extern std::unique_ptr<TSearchResultsView> (*CreateSearchResultsView)();
