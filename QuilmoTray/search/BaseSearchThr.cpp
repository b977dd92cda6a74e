/*
 * Passes each result a search worker finds straight on to its owning TSearchThr, one at a time or
 * as a moved batch; with a null owner, results are dropped.
 */
#include "search/BaseSearchThr.h"

#include "search/SearchThr.h"

TBaseSearchThr::TBaseSearchThr(std::wstring searchText, TSearchThr* owner)
    : FSearchText(std::move(searchText)), FOwner(owner) {}

void TBaseSearchThr::AddResult(const std::wstring& path, const std::wstring& caption, TResultSource source,
                               bool isFolder) {
    if (FOwner) FOwner->AddResult(path, caption, source, isFolder);
}

void TBaseSearchThr::AddResults(std::vector<TFoundResult>&& results) {
    if (FOwner) FOwner->AddResults(std::move(results));
}
