// What the catalog holds of one search folder, in the form it is kept in memory and on disk: a
// table of folders (parent, own entry, last-write time, marks) and, per folder, the run of its
// entries in one byte pool. A run holds its entries sorted by name, each name stored as the
// length it shares with the previous name and the rest, one byte per character when every
// character fits, two otherwise; a localized match text follows its name. Relisting a folder
// writes a new run at the end of the pool and leaves the old one unused until Compact.
//
// Also the kept catalog's file: a versioned, checksummed image of every root, read back only
// after every folder and run in it has been checked, so that a damaged or foreign file is
// refused and never read past.
//
// Plain C++ without Windows headers, so that the file reader is built natively and fuzzed; the
// listing of the disk is TCatalogTree's. No lock of its own: one thread changes a copy while
// others read the published one (TSearchCatalog).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qmo {

class TCatalogData {
public:
    static constexpr uint32_t NoFolder = 0xFFFFFFFF;
    static constexpr size_t MaxNameLength = 32767;
    enum class TIni : uint8_t { Absent = 0, Present = 1, Unknown = 2 };

    // An entry as a listing gives it, for SetRun. `Sub` is the folder listed for it, if any.
    struct TNewEntry {
        std::wstring_view Name;
        std::wstring_view Match; // empty: the name itself is matched
        bool Folder = false;
        uint32_t Sub = NoFolder;
    };
    // An entry as a run holds it; the views hold until the next entry is read.
    struct TEntry {
        std::wstring_view Name, Match; // Match is Name when no localized name was stored
        bool Folder = false;
        uint32_t At = 0; // the entry's place in the pool
    };

    // Folder 0 is the root, made by the constructor.
    TCatalogData();

    [[nodiscard]] size_t FolderSlots() const noexcept { return FFolders.size(); }
    [[nodiscard]] bool Live(uint32_t folder) const noexcept {
        return folder < FFolders.size() && FFolders[folder].Live;
    }
    [[nodiscard]] uint32_t Parent(uint32_t folder) const noexcept { return FFolders[folder].Parent; }
    [[nodiscard]] uint64_t LastWrite(uint32_t folder) const noexcept { return FFolders[folder].LastWrite; }
    [[nodiscard]] TIni Ini(uint32_t folder) const noexcept { return static_cast<TIni>(FFolders[folder].Ini); }
    [[nodiscard]] bool Honoured(uint32_t folder) const noexcept { return FFolders[folder].Honoured; }
    // Its listing failed: it holds nothing, and searches walk it until a listing succeeds.
    [[nodiscard]] bool Failed(uint32_t folder) const noexcept { return FFolders[folder].Failed; }
    void SetLastWrite(uint32_t folder, uint64_t time) noexcept { FFolders[folder].LastWrite = time; }
    void SetMarks(uint32_t folder, TIni ini, bool honoured, bool failed) noexcept;
    [[nodiscard]] bool AnyFailed() const noexcept;

    // A new folder below `parent`, empty until SetRun.
    uint32_t NewFolder(uint32_t parent);
    // Frees the folders and everything below them.
    void FreeFolders(const std::vector<uint32_t>& folders);
    // The folders directly below `folder`.
    [[nodiscard]] std::vector<uint32_t> SubFolders(uint32_t folder) const;
    // Replaces the folder's entries (sorted here); each entry's Sub gets the entry as its own.
    void SetRun(uint32_t folder, std::vector<TNewEntry>& entries);
    // Calls `f` for each entry of the folder, in name order.
    void ForEach(uint32_t folder, const std::function<void(const TEntry&)>& f) const;
    // The name of the folder's own entry (empty for the root).
    [[nodiscard]] std::wstring FolderName(uint32_t folder) const;
    // The folder's path: `rootPath` (ending in a backslash), then the names, each with a backslash.
    [[nodiscard]] std::wstring FolderPath(const std::wstring& rootPath, uint32_t folder) const;

    // Reports every entry whose match text, its letters A-Z lower-cased, contains `text` (lower-
    // cased the same way): the full path, the match text and whether it is a folder. Below the
    // folders of `skip`, and in folders whose listing failed, nothing is reported: `walk` gets
    // their paths instead, for the caller to list. False when `stopped` cut it short (checked
    // at every entry).
    using TReport = std::function<void(std::wstring_view path, std::wstring_view match, bool isFolder)>;
    bool Find(const std::wstring& rootPath, std::wstring_view text, const TReport& report,
              const std::function<bool()>& stopped, const std::vector<uint32_t>& skip,
              std::vector<std::wstring>* walk) const;

    [[nodiscard]] size_t EntryCount() const noexcept { return FEntryCount; }
    // Bytes held (container headroom included).
    [[nodiscard]] size_t Bytes() const noexcept;
    // Drops the unused runs and folder slots, folders numbered parents first; worth it once a
    // good part of the pool is unused.
    void Compact();
    [[nodiscard]] bool MostlyUnused() const noexcept { return FUnusedBytes > FPool.size() / 2 + 65536; }

    // The data as the kept file holds it (compacted first when needed), and back. Read refuses
    // anything that is not exactly what Write makes of some data: every folder and run is
    // checked before it is taken.
    void Write(std::string& out) const;
    [[nodiscard]] static bool Read(std::string_view& in, TCatalogData& data);

private:
    struct TFolder {
        uint64_t LastWrite = 0;
        uint32_t Parent = NoFolder;
        uint32_t NameAt = 0;
        uint32_t RunAt = 0, RunBytes = 0;
        uint32_t Count = 0;
        // The folders below it, as a list through their NextSibling; not kept in the file.
        uint32_t FirstChild = NoFolder, NextSibling = NoFolder;
        uint8_t Ini = static_cast<uint8_t>(TIni::Unknown);
        bool Live = false, Honoured = false, Failed = false;
    };
    // Reads the entry at `p` (not past `end`) into `name` (the previous name on entry) and
    // `match`; null when it is malformed.
    static const uint8_t* Decode(const uint8_t* p, const uint8_t* end, std::wstring& name, std::wstring& match,
                                 bool& folder, bool& localized);
    [[nodiscard]] bool Canonical() const noexcept;
    // Checks data just read and counts its entries.
    [[nodiscard]] bool Validate();
    void Link(uint32_t folder);
    void Unlink(uint32_t folder);
    void RelinkAll();

    std::vector<TFolder> FFolders;
    std::vector<uint32_t> FFree;
    std::vector<uint8_t> FPool;
    size_t FEntryCount = 0;
    size_t FUnusedBytes = 0;
};

// One root of the kept file.
struct TKeptRoot {
    std::wstring Path;
    bool WholeTree = true;
    TCatalogData Data;
};
struct TKeptRootRef {
    std::wstring_view Path;
    bool WholeTree = true;
    const TCatalogData* Data = nullptr;
};

constexpr uint32_t CatalogFileVersion = 1;
constexpr size_t CatalogFileHeaderBytes = 32;
// The file: magic, version, payload length and checksum, then the roots.
std::string EncodeCatalogFile(const std::vector<TKeptRootRef>& roots);
// False, with `roots` empty, for anything Encode did not make: wrong magic or version, a length or
// checksum that does not fit, a malformed root.
bool DecodeCatalogFile(std::string_view bytes, std::vector<TKeptRoot>& roots);
// The checksum the header carries over the payload (FNV-1a, 64 bits).
uint64_t CatalogChecksum(std::string_view payload);

} // namespace qmo
