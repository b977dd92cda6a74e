// Keeps a walk of a folder tree from going round through junctions and directory symbolic links,
// which the walk enters like any folder: a link whose target is one of the folders the walk is
// inside (the way down from its search folder, the link's own folder included) would lead back
// into the walk, and is not entered. The folders of the way down are told apart by volume and
// file index, read only once a link is met, so that a tree without links costs nothing more.
//
// One per walk, on the walk's thread. The walk keeps the path of the folder it lists in one
// buffer; the way down is that buffer's prefixes, each ending in a backslash.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qmo {

class TLinkLoopGuard {
public:
    // Starts the way down at the folder `path` holds, whose first `rootLength` characters are the
    // search folder's path (with its backslash): every backslash after it ends one more level.
    void Seed(const std::wstring& path, size_t rootLength);
    // The walk goes down into the folder whose path is the buffer's first `length` characters.
    void Enter(size_t length);
    void Leave();
    // True when the link whose folder path (ending in a backslash) `path` holds leads to a folder
    // of the way down, or cannot be opened; the buffer's prefixes are the way down.
    [[nodiscard]] bool LeadsBack(const std::wstring& path);

private:
    struct TLevel {
        size_t Length = 0;
        bool Known = false;
        uint64_t Volume = 0, Index = 0;
    };
    std::vector<TLevel> FLevels;
};

} // namespace qmo
