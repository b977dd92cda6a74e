// What the folder walk of one search folder sees, kept in memory (TCatalogData): every entry's
// name and match text (the localized name where the walk would use one), folders with their
// last-write time, listed the way the walk lists them.
//
// Built and changed by one thread at a time (a worker of the catalog), on a copy of the tree that
// searches answer from meanwhile: copying is a few block copies. Answered from by any thread.
#pragma once

#include "search/CatalogData.h"

#include <windows.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qmo {

class TLinkLoopGuard;

class TCatalogTree {
public:
    // Path ends in a backslash. A whole tree lists subfolders too, junctions and directory links
    // among them unless they lead back into the way down (TLinkLoopGuard).
    TCatalogTree(std::wstring rootPath, bool wholeTree);
    // A tree kept from an earlier run, to be checked against the disk.
    TCatalogTree(std::wstring rootPath, bool wholeTree, TCatalogData data);

    [[nodiscard]] const std::wstring& RootPath() const noexcept { return FRootPath; }
    [[nodiscard]] bool WholeTree() const noexcept { return FWholeTree; }
    [[nodiscard]] const TCatalogData& Data() const noexcept { return FData; }

    // Lists everything anew. False when `stopped` cut it short (the tree is then incomplete).
    bool Build(const std::function<bool()>& stopped);
    // Lists anew the folder at `relativeFolder` (below the root, without a trailing backslash;
    // empty for the root): new subfolders are listed whole, vanished ones dropped, and every
    // match text there, the folder's own included, read again. A folder the tree does not hold
    // yet is reached through its nearest known ancestor.
    void Relist(std::wstring_view relativeFolder, const std::function<bool()>& stopped);
    // Relist, but only when the tree holds `relativeEntry` as a folder it has listed: for an entry
    // whose attributes may have changed, which decide whether the folder's desktop.ini counts.
    // A file or a folder never entered is left alone.
    void RelistIfListed(std::wstring_view relativeEntry, const std::function<bool()>& stopped);
    // Compares every folder with the disk and lists anew those whose last-write time or marks
    // changed, whose desktop.ini may have (one is there), or whose listing failed: a tree kept
    // from an earlier run, or one whose notifications were lost. False when cut short.
    bool Check(const std::function<bool()>& stopped);
    // Lists anew the folders whose listing failed.
    void RetryFailed(const std::function<bool()>& stopped);
    // Drops what relistings left unused, once that is most of the pool.
    void CompactIfWorth();

    // The folder at `relative` (as Relist takes it) or its nearest known ancestor.
    [[nodiscard]] uint32_t KnownFolder(std::wstring_view relative, bool& exact) const;

    bool Find(std::wstring_view text, const TCatalogData::TReport& report, const std::function<bool()>& stopped,
              const std::vector<uint32_t>& skip, std::vector<std::wstring>* walk) const {
        return FData.Find(FRootPath, text, report, stopped, skip, walk);
    }
    [[nodiscard]] size_t EntryCount() const noexcept { return FData.EntryCount(); }
    [[nodiscard]] size_t Bytes() const noexcept { return sizeof(*this) + FData.Bytes(); }

private:
    // Lists `path` (the folder's, ending in a backslash, used as a scratch buffer) into `folder`,
    // whose own attributes are `attributes`; `keep` holds the folder's previous subfolders, kept
    // as they are unless their marks changed.
    TCatalogData::TIni List(uint32_t folder, std::wstring& path, DWORD attributes, const std::vector<uint32_t>* keep,
                            const std::function<bool()>& stopped, TLinkLoopGuard& guard);
    void RelistKnown(uint32_t folder, std::wstring& path, const std::function<bool()>& stopped);

    std::wstring FRootPath;
    bool FWholeTree;
    TCatalogData FData;
};

} // namespace qmo
