// Helpers of the search tests: sources that report given rows, and the rows a results view shows.
#pragma once

#include "search/BaseSearchThr.h"
#include "search/SearchForm.h"
#include "search/SearchThr.h"

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace searchtest {

struct TRow {
    std::wstring Path, Caption;
    TResultSource Source = OtherSource;
    bool Folder = false;
};

// Reports its rows, then ends; with HoldMs it first waits that long (or until terminated).
class TGivenSource : public TBaseSearchThr {
public:
    TGivenSource(std::wstring text, TSearchThr* owner, std::vector<TRow> rows, DWORD holdMs = 0)
        : TBaseSearchThr(std::move(text), owner), FRows(std::move(rows)), FHoldMs(holdMs) {}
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
    std::vector<TRow> Disk, Index;
    DWORD HoldMs = 0;
    std::vector<std::wstring> Texts;

    TSearchThr::TSourceFactory Factory() {
        return [this](const std::wstring& text, TSearchThr* owner, std::unique_ptr<TBaseSearchThr>& disk,
                      std::unique_ptr<TBaseSearchThr>& index) {
            std::lock_guard<std::mutex> lock(Lock);
            Texts.push_back(text);
            disk = TThread::StartNew<TGivenSource>(text, owner, Disk, HoldMs);
            index = TThread::StartNew<TGivenSource>(text, owner, Index, HoldMs);
        };
    }
    size_t SearchCount() {
        std::lock_guard<std::mutex> lock(Lock);
        return Texts.size();
    }
};

inline std::vector<std::wstring> Captions(TSearchForm& form) {
    std::vector<std::wstring> captions;
    for (PVirtualNode n = form.SearchVirtualTree.GetFirst(); n; n = TVirtualDrawTree::NextSibling(n))
        captions.push_back(TSearchForm::ItemOf(n)->Caption);
    return captions;
}

} // namespace searchtest
