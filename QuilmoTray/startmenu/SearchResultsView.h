// The search results view as the start-menu window uses it. The search subsystem provides the
// view through TStartMenuServices::NewResultsView; without one the search box keeps its looks but
// opens no results.
//
// The start-menu window owns the view it creates and frees it when the search box is cleared or
// the window goes; UI thread only.
#pragma once

#include <windows.h>

#include <string>

namespace qmo {

class TSearchResultsView {
public:
    virtual ~TSearchResultsView() = default;
    // The results list's window, a child of the left panel it was made in.
    [[nodiscard]] virtual HWND ResultsTree() = 0;
    virtual void SetSearchText(const std::wstring& text) = 0;
    // Starts the selected result row; false when no row is selected.
    [[nodiscard]] virtual bool ActivateSelected() = 0;
    [[nodiscard]] virtual bool HasSelectedRow() = 0;
    // Moves the selection to the next (or previous) row in display order and scrolls it into
    // view; nothing when there is no such row.
    virtual void SelectAdjacent(bool next) = 0;
};

} // namespace qmo
