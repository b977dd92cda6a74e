// The folder-walking source of a search: lists the nine search folders (the Windows and system
// folders top level only, the others whole trees) and reports every entry whose name contains
// the search text; shortcuts and folders are matched on the localized names that desktop.ini
// files give, other files on their file names.
//
// Made and freed by the coordinator for one search; checks for termination before each folder
// and each entry. The walk does not descend into junctions or symbolic links, so a link back into
// the tree cannot make it endless.
#pragma once

#include "search/BaseSearchThr.h"

#include <string>
#include <vector>

struct TSearchFolder {
    std::wstring Path; // ends in a backslash; an empty path is skipped
    TResultSource Source = OtherSource;
    bool WholeTree = true;
};

// The walk's folders from the settings, in walking order.
std::vector<TSearchFolder> DiskSearchFolders();

class TSearchDisk : public TBaseSearchThr {
public:
    TSearchDisk(std::wstring searchText, TSearchThr* owner);
    ~TSearchDisk() override;

    // Lists one folder (ending in a backslash) and, for a whole tree, its subfolders first.
    void SearchFolder(const std::wstring& folder, TResultSource source, bool wholeTree);

protected:
    void Execute() override;

private:
    // What a listing saw of the folder's own desktop.ini.
    enum TIniSeen { iniAbsent, iniPresent, iniUnknown };
    TIniSeen Walk(std::wstring& folder, TResultSource source, bool wholeTree);
};
