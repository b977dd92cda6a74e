// What the sources of a search report to: the results they find, in the order they find them.
// The coordinator is the sink in the program; a test may record the reports instead. The sources
// know only this, so they build on nothing of the coordinator.
//
// Any source thread may call AddResults, for the length of the search the source is made for;
// the sink outlives its sources.
#pragma once

#include "search/ResultSource.h"

#include <string>
#include <vector>

namespace qmo {

struct TFoundResult {
    std::wstring Path, Caption; // an empty caption stands for the file name without its extension
    TResultSource Source = TResultSource::Other;
    bool IsFolder = false;
};

class TSearchSink {
public:
    // Many at once, in their order: one hand-over for all (a broad query finds tens of thousands).
    virtual void AddResults(std::vector<TFoundResult>&& results) = 0;

protected:
    ~TSearchSink() = default;
};

} // namespace qmo
