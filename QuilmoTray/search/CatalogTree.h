// What the folder walk of one search folder sees, kept in memory: every entry's name and match
// text (the localized name where the walk would use one), folders by reference to their parent.
// Names are stored once per tree in a byte pool, one byte per character when every character
// fits, two otherwise; an entry costs twelve bytes besides its name.
//
// Built and changed by one thread at a time (a worker of the catalog); answered from by any
// thread. The tree has no lock of its own: its owner guards it.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qmo {

class TCatalogTree {
public:
    // Path ends in a backslash. A whole tree lists subfolders too, except junctions and symbolic
    // links, which are entries of their own but never entered.
    TCatalogTree(std::wstring rootPath, bool wholeTree);

    [[nodiscard]] const std::wstring& RootPath() const noexcept { return FRootPath; }
    [[nodiscard]] bool WholeTree() const noexcept { return FWholeTree; }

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

    // Reports every entry whose match text, its letters A-Z lower-cased, contains `text` (lower-
    // cased the same way by the caller): the full path, the match text and whether it is a folder.
    // False when `stopped` cut it short.
    using TReport = std::function<void(std::wstring_view path, std::wstring_view match, bool isFolder)>;
    bool Find(std::wstring_view text, const TReport& report, const std::function<bool()>& stopped) const;

    [[nodiscard]] size_t EntryCount() const noexcept { return FEntryCount; }
    // Bytes held for entries, folders and names (container headroom included).
    [[nodiscard]] size_t Bytes() const noexcept;
    // Name bytes no entry refers to any more (renamed or deleted entries leave theirs behind).
    [[nodiscard]] bool MostlyStale() const noexcept;

private:
    static constexpr uint32_t FileMark = 0xFFFFFFFF; // TEntry::Sub of a file
    static constexpr uint32_t NotEntered = 0xFFFFFFFE; // TEntry::Sub of a folder not listed
    static constexpr uint32_t NoParent = 0xFFFFFFFF;

    struct TEntry {
        uint32_t Name; // offsets into the name pool
        uint32_t Match;
        uint32_t Sub; // the subfolder's index, or one of the marks above
    };
    // Whether a listing saw a desktop.ini in the folder; unknown when it could not be listed.
    enum class TIni : uint8_t { Absent, Present, Unknown };
    struct TFolder {
        uint32_t Parent = NoParent;
        uint32_t Name = 0;
        TIni Ini = TIni::Unknown;
        bool Live = false;
        bool Honoured = false; // its attributes let its desktop.ini count, when it was listed
        std::vector<TEntry> Children;
    };

    uint32_t Intern(std::wstring_view name);
    [[nodiscard]] std::wstring NameText(uint32_t name) const;
    [[nodiscard]] bool Contains(uint32_t name, std::wstring_view lowerText, bool narrowText) const;
    [[nodiscard]] bool NameEquals(uint32_t name, std::wstring_view text) const;
    void GrowSlots();

    uint32_t NewFolder(uint32_t parent, uint32_t name);
    void FreeFolder(uint32_t folder);
    [[nodiscard]] std::wstring FolderPath(uint32_t folder) const;
    // Lists `path` (the folder's, ending in a backslash, used as a scratch buffer) into `folder`,
    // whose own attributes are `attributes`; `keep` is the folder's previous children, whose
    // listed subfolders are kept as they are unless their marks changed.
    TIni List(uint32_t folder, std::wstring& path, DWORD attributes, std::vector<TEntry>* keep,
              const std::function<bool()>& stopped);
    // The match text of entry `name` (with its own `attributes`) in the listing of `path`: its
    // localized name or its name.
    uint32_t MatchOf(std::wstring& path, uint32_t name, std::wstring_view nameText, DWORD attributes, bool localized,
                     void* cache);
    // The listed folder at `relative` below the root, or the nearest listed ancestor with `exact`
    // false; `path` receives its path.
    uint32_t KnownFolder(std::wstring_view relative, std::wstring& path, bool& exact) const;
    void RelistKnown(uint32_t folder, std::wstring& path, const std::function<bool()>& stopped);

    std::wstring FRootPath;
    bool FWholeTree;
    std::vector<TFolder> FFolders;
    std::vector<uint32_t> FFreeFolders;
    std::vector<uint8_t> FPool;
    std::vector<uint32_t> FSlots; // open addressing: pool offset + 1, 0 for an empty slot
    size_t FNameCount = 0;
    size_t FEntryCount = 0;
    size_t FLivePoolBytes = 0; // the pool's size after the last build
};

} // namespace qmo
