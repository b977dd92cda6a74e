/*
 * Hands each result on to the sink as part of a batch, so a single find takes the same path as
 * many; a null sink drops every report.
 */
#include "search/SearchSource.h"

namespace qmo {

TSearchSource::TSearchSource(std::wstring searchText, TSearchSink* sink)
    : FSearchText(std::move(searchText)), FSink(sink) {}

void TSearchSource::AddResult(const std::wstring& path, const std::wstring& caption, TResultSource source,
                              bool isFolder) {
    // A one-item batch for the sink's single hand-over method.
    std::vector<TFoundResult> one{{path, caption, source, isFolder}};
    AddResults(std::move(one));
}

void TSearchSource::AddResults(std::vector<TFoundResult>&& results) {
    if (FSink) FSink->AddResults(std::move(results));
}

} // namespace qmo
