// Base of the two result sources of one search (the design's TBaseSearchThr), the index source
// and the folder walk: a thread that holds the text it searches for and the sink it reports to.
// Its own run does nothing.
//
// The coordinator creates, starts, terminates, waits for and frees its sources; they live for
// one search. Sources reach the coordinator only through its sink, from their own threads.
#pragma once

#include "search/SearchSink.h"
#include "ui/Thread.h"

#include <string>
#include <vector>

namespace qmo {

class TSearchSource : public TThread {
public:
    // A null sink takes nothing.
    TSearchSource(std::wstring searchText, TSearchSink* sink);

    [[nodiscard]] const std::wstring& SearchText() const noexcept { return FSearchText; }

protected:
    void Execute() override {}

    void AddResult(const std::wstring& path, const std::wstring& caption, TResultSource source, bool isFolder);
    void AddResults(std::vector<TFoundResult>&& results);

private:
    std::wstring FSearchText;
    TSearchSink* FSink;
};

} // namespace qmo
