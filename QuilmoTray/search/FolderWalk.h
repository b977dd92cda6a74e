// The folder walk (the design's TSearchDisk), the folder-walking source of a search: lists the
// nine search folders (the Windows and system folders top level only, the others whole trees)
// and reports every entry whose name contains the search text; shortcuts and folders are matched
// on the localized names that desktop.ini files give (in folders marked read-only or system
// only, as the shell reads them), other files on their file names.
//
// Made and freed by the coordinator for one search; checks for termination before each folder
// and each entry. Junctions and directory symbolic links are walked like folders, except one that
// leads back into the folders being walked (TLinkLoopGuard), so the walk cannot go round. Where
// the program's catalog answers for a folder, the folder is answered from there instead of
// walked, except the subfolders the catalog leaves to the walk; the results are the same.
#pragma once

#include "search/SearchFolder.h"
#include "search/SearchSource.h"

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

namespace qmo {

class TLinkLoopGuard;
class TSearchCatalog;

class TFolderWalk : public TSearchSource {
public:
    // The folders of the settings and the program's catalog, when one runs.
    TFolderWalk(std::wstring searchText, TSearchSink* sink);
    // Given folders, and a catalog to ask first (or none: walk every folder).
    TFolderWalk(std::wstring searchText, TSearchSink* sink, std::vector<TSearchFolder> folders,
                std::shared_ptr<TSearchCatalog> catalog);
    ~TFolderWalk() override;

    // Lists one folder (ending in a backslash) and, for a whole tree, its subfolders first.
    // `rootLength`: the length of the search folder's path that `folder` lies in (0: `folder` is
    // one), for the guard against links that lead back.
    void SearchFolder(const std::wstring& folder, TResultSource source, bool wholeTree, size_t rootLength = 0);

protected:
    void Execute() override;

private:
    // What a listing saw of the folder's own desktop.ini.
    enum class TIniSeen { Absent, Present, Unknown };
    // `attributes`: the folder's own, from its parent's listing (or read once for a search folder).
    TIniSeen Walk(std::wstring& folder, DWORD attributes, TResultSource source, bool wholeTree, TLinkLoopGuard& guard);

    std::vector<TSearchFolder> FFolders;
    std::shared_ptr<TSearchCatalog> FCatalog;
};

} // namespace qmo
