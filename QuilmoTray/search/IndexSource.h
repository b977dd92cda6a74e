// The index source (the design's TSearchIndex) of a search: one query to the Windows Search
// catalog "SystemIndex" for items whose display name contains the text, outside the nine folders
// the folder walk covers; every file-system item it returns goes to the coordinator as a
// `TResultSource::Other` result.
//
// Made by the coordinator on its thread (which has joined a single-threaded apartment): the
// construction gets the search manager, the catalog, its query helper and the connection string,
// and those objects stay in that apartment; the run uses only the connection string. Without the
// search service there is no connection string and the run ends without results. Freed by the
// coordinator after the run.
//
// The query itself (open, the one-shot fetch, reading the rows) runs on a thread of its own, in
// its own apartment: an open cannot be interrupted, so a source told to stop leaves at once and
// the query finishes on its own; its rows are then dropped.
#pragma once

#include "search/SearchSource.h"
#include "search/SearchAPI.h"
#include "UniqueHandle.h"

#include <functional>
#include <string>
#include <vector>

namespace qmo {

class TIndexRecordSet;

struct TIndexResult {
    std::wstring Path, Caption;
    bool IsFolder = false;
};

// Reads the rows of an opened record set until its end, `stopped` (checked before each row) or
// an error; the file-system items among them go to `report`.
void ReadIndexRecords(TIndexRecordSet& records, const std::function<void(TIndexResult&&)>& report,
                      const std::function<bool()>& stopped);

// The folders the query leaves out, in their order in the statement.
std::vector<std::wstring> IndexExcludedFolders();

class TIndexSource : public TSearchSource {
public:
    TIndexSource(std::wstring searchText, TSearchSink* sink);
    ~TIndexSource() override;

    [[nodiscard]] const wchar_t* ConnectionString() const noexcept { return FConnectionString.Get(); }

protected:
    void Execute() override;

private:
    qmo::TComPtr<ISearchManager> FSearchManager;
    qmo::TComPtr<ISearchCatalogManager> FCatalogManager;
    qmo::TComPtr<ISearchQueryHelper> FQueryHelper;
    qmo::TCoTaskMem<wchar_t> FConnectionString;
};

} // namespace qmo
