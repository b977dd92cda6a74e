// Base of the two result sources of one search (the design's TBaseSearchThr), the index source
// and the folder walk: a thread that holds the text it searches for and the coordinator it
// reports to. Its own run does nothing.
//
// The coordinator creates, starts, terminates, waits for and frees its sources; they live for
// one search. Sources reach the coordinator only through AddResult, which any thread may call.
#pragma once

#include "search/FileItem.h"
#include "ui/Thread.h"

#include <string>
#include <vector>

class TSearchCoordinator;

struct TFoundResult {
    std::wstring Path, Caption;
    TResultSource Source = TResultSource::Other;
    bool IsFolder = false;
};

class TSearchSource : public TThread {
public:
    TSearchSource(std::wstring searchText, TSearchCoordinator* owner);

    [[nodiscard]] const std::wstring& SearchText() const noexcept { return FSearchText; }
    [[nodiscard]] TSearchCoordinator* Owner() const noexcept { return FOwner; }

    // Passes the result on to the coordinator.
    virtual void AddResult(const std::wstring& path, const std::wstring& caption, TResultSource source, bool isFolder);
    // Many at once, in their order: one lock for all (a broad query finds tens of thousands).
    virtual void AddResults(std::vector<TFoundResult>&& results);

protected:
    void Execute() override {}

private:
    std::wstring FSearchText;
    TSearchCoordinator* FOwner;
};
