#include "search/SearchSource.h"

#include "search/SearchCoordinator.h"

TSearchSource::TSearchSource(std::wstring searchText, TSearchCoordinator* owner)
    : FSearchText(std::move(searchText)), FOwner(owner) {}

void TSearchSource::AddResult(const std::wstring& path, const std::wstring& caption, TResultSource source,
                              bool isFolder) {
    if (FOwner) FOwner->AddResult(path, caption, source, isFolder);
}

void TSearchSource::AddResults(std::vector<TFoundResult>&& results) {
    if (FOwner) FOwner->AddResults(std::move(results));
}
