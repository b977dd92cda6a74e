// Helpers of the search tests: sources that report given rows, and the rows a results list shows.
#pragma once

#include "search/SearchSource.h"
#include "search/SearchResultsList.h"
#include "search/SearchCoordinator.h"

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

using namespace qmo;

namespace searchtest {

struct TRow {
    std::wstring Path, Caption;
    TResultSource Source = TResultSource::Other;
    bool Folder = false;
};

// Reports its rows, then ends; with HoldMs it first waits that long (or until terminated).
class TGivenSource : public TSearchSource {
public:
    TGivenSource(std::wstring text, TSearchSink* sink, std::vector<TRow> rows, DWORD holdMs = 0)
        : TSearchSource(std::move(text), sink), FRows(std::move(rows)), FHoldMs(holdMs) {}
    ~TGivenSource() override {
        Terminate();
        WaitFor();
    }

protected:
    void Execute() override {
        if (FHoldMs && ::WaitForSingleObject(StopEvent(), FHoldMs) == WAIT_OBJECT_0) return;
        for (const TRow& row : FRows) AddResult(row.Path, row.Caption, row.Source, row.Folder);
    }

private:
    std::vector<TRow> FRows;
    DWORD FHoldMs;
};

// What the sources of each search are to report, and the texts searched for.
struct TSources {
    std::mutex Lock;
    std::vector<TRow> Walk, Index;
    DWORD HoldMs = 0;
    std::vector<std::wstring> Texts;

    TSearchCoordinator::TSourceFactory Factory() {
        return [this](const std::wstring& text, TSearchSink* sink, std::unique_ptr<TSearchSource>& walk,
                      std::unique_ptr<TSearchSource>& index) {
            std::lock_guard<std::mutex> lock(Lock);
            Texts.push_back(text);
            walk = TThread::StartNew<TGivenSource>(text, sink, Walk, HoldMs);
            index = TThread::StartNew<TGivenSource>(text, sink, Index, HoldMs);
        };
    }
    size_t SearchCount() {
        std::lock_guard<std::mutex> lock(Lock);
        return Texts.size();
    }
};

inline std::vector<std::wstring> Captions(TSearchResultsList& form) {
    std::vector<std::wstring> captions;
    for (PVirtualNode n = form.SearchVirtualTree.GetFirst(); n; n = TVirtualDrawTree::NextSibling(n))
        captions.push_back(TSearchResultsList::RowOf(n)->Caption);
    return captions;
}

} // namespace searchtest
