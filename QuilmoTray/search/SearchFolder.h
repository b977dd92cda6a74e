// One folder that a search covers, with the kind of result its entries are. The walk lists these
// folders and the catalog keeps them in memory; both take them from here, so neither builds on
// the other for them. Plain values; SearchFoldersFromSettings reads the settings, any thread.
#pragma once

#include "search/ResultSource.h"

#include <string>
#include <vector>

namespace qmo {

struct TSearchFolder {
    std::wstring Path; // ends in a backslash; an empty path is skipped
    TResultSource Source = TResultSource::Other;
    bool WholeTree = true;
};

// The walk's folders from the settings, in walking order.
std::vector<TSearchFolder> SearchFoldersFromSettings();

} // namespace qmo
