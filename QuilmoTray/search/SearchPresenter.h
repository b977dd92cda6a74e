// What the coordinator tells the view of its searches: a search started, its outcome, each row to
// show and the "See more results..." row taken away before the remaining rows come. Rows travel
// by value: the view keeps its own copies, so nothing it shows points into the coordinator's
// result list, which the next search empties and the coordinator's end frees.
//
// The results list implements it and owns the coordinator, which calls it only through its
// blocking hand-overs, so on the user-interface thread and while the list lives. Tests may record
// the calls instead.
#pragma once

#include <string>

namespace qmo {

enum class TRowKind { File, Folder, SeeMore };

// One row as the view shows it.
struct TResultRow {
    std::wstring Caption;
    // The result's: its icon (with the kind), its hint, its menu and what opening it starts. Empty
    // for the "See more results..." row.
    std::wstring Path;
    TRowKind Kind = TRowKind::File;
};

class TSearchPresenter {
public:
    // The rows shown so far go: a new search is under way.
    virtual void SearchStarted() = 0;
    // The sources are done; `resultCount` is what they reported, zero when they found nothing. The
    // first rows follow.
    virtual void SearchFinished(int resultCount) = 0;
    // Appended after the rows shown.
    virtual void RowAdded(TResultRow row) = 0;
    // The last row, "See more results...", goes; the remaining rows follow.
    virtual void SeeMoreRowRemoved() = 0;

protected:
    ~TSearchPresenter() = default;
};

} // namespace qmo
