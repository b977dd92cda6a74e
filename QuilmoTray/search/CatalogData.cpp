/*
 * Keeps a folder tree as a table of slots plus one byte pool of name-sorted, prefix-shared runs,
 * and writes and reads it as a checked file. NewFolder and FreeFolders manage slots through a free
 * list and per-parent child lists kept by Link, Unlink and RelinkAll. SetRun appends a run, and
 * its old run or a freed folder's run stays in the pool, counted in FUnusedBytes, until Compact
 * renumbers folders parents first and packs the pool. Decode is the one reader of an entry, shared
 * by ForEach, FolderName, Find and Validate. Write emits only canonical data, compacting a copy
 * otherwise, and Read takes only what Validate proves well formed.
 */
#include "search/CatalogData.h"

#include <algorithm>
#include <cstring>

namespace qmo {

namespace {

// An entry's head byte keeps these flags in its low three bits and the suffix length in the five
// bits above them.
constexpr uint8_t FolderFlag = 1, WideFlag = 2, LocalizedFlag = 4;
// Length 31 in the head is an escape: a varint with the length minus 31 follows, so 40 characters
// give 31 in the head and then the byte 9.
constexpr unsigned ShortLength = 31; // suffix lengths below this fit in the entry's first byte
// The shared prefix length is kept in one byte, so sharing stops at 255 characters.
constexpr size_t MaxPrefix = 255;
constexpr char Magic[8] = {'Q', 'M', 'O', 'C', 'A', 'T', 'L', 'G'};

// Only A-Z are folded; every other character, accented letters included, must match exactly.
wchar_t LowerAscii(wchar_t c) { return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c + 32) : c; }

// Seven bits per byte, lowest first, the high bit set while more bytes follow: 300 becomes 0xAC
// 0x02.
void PutVarint(std::vector<uint8_t>& out, size_t value) {
    while (value >= 0x80) {
        out.push_back(static_cast<uint8_t>(value | 0x80));
        value >>= 7;
    }
    out.push_back(static_cast<uint8_t>(value));
}

// Minimal encodings only, so that every value has one form and a read file writes back the same.
const uint8_t* GetVarint(const uint8_t* p, const uint8_t* end, size_t limit, size_t& value) {
    // At most five bytes are read; a zero last byte after the first, as in 0x80 0x00 for 0, is
    // refused, as is any value above `limit`.
    value = 0;
    for (int shift = 0; shift < 35; shift += 7) {
        if (p >= end) return nullptr;
        const uint8_t b = *p++;
        value |= static_cast<size_t>(b & 0x7F) << shift;
        if (!(b & 0x80)) return (b == 0 && shift > 0) || value > limit ? nullptr : p;
    }
    return nullptr;
}

// One character above 0xFF makes the whole text take two bytes per character.
bool AnyWide(std::wstring_view text) {
    return std::any_of(text.begin(), text.end(), [](wchar_t c) { return static_cast<uint32_t>(c) > 0xFF; });
}

// Low byte first; in one-byte mode the high byte is dropped, so callers take `wide` from AnyWide
// of the same text.
void PutChars(std::vector<uint8_t>& out, std::wstring_view text, bool wide) {
    for (wchar_t c : text) {
        out.push_back(static_cast<uint8_t>(c & 0xFF));
        if (wide) out.push_back(static_cast<uint8_t>((c >> 8) & 0xFF));
    }
}

// The text `lowerText` (lower-cased A-Z) occurs in `name` with its letters A-Z lower-cased.
bool Contains(std::wstring_view name, std::wstring_view lowerText) {
    // The first character is tested in both cases before the rest is lowered: for "re" in
    // "README", 'R' passes as the upper form of 'r', then 'E' lowers to 'e'.
    const size_t m = lowerText.size();
    if (m == 0) return true;
    if (name.size() < m) return false;
    const wchar_t first = lowerText[0];
    const wchar_t firstUpper = (first >= L'a' && first <= L'z') ? static_cast<wchar_t>(first - 32) : first;
    // `last` is the final start that still leaves room for all `m` characters, so `name[start +
    // k]` stays in range.
    const size_t last = name.size() - m;
    for (size_t start = 0; start <= last; ++start) {
        if (name[start] != first && name[start] != firstUpper) continue;
        size_t k = 1;
        while (k < m && LowerAscii(name[start + k]) == lowerText[k]) ++k;
        if (k == m) return true;
    }
    return false;
}

template <typename T>
void PutLE(std::string& out, T value) {
    for (size_t i = 0; i < sizeof(T); ++i)
        out.push_back(static_cast<char>((static_cast<uint64_t>(value) >> (8 * i)) & 0xFF));
}

// With too little input it returns false and leaves `in` and `value` untouched; otherwise it
// consumes exactly sizeof(T) bytes.
template <typename T>
bool GetLE(std::string_view& in, T& value) {
    if (in.size() < sizeof(T)) return false;
    uint64_t v = 0;
    for (size_t i = 0; i < sizeof(T); ++i) v |= static_cast<uint64_t>(static_cast<uint8_t>(in[i])) << (8 * i);
    value = static_cast<T>(v);
    in.remove_prefix(sizeof(T));
    return true;
}

} // namespace

// Slot 0 keeps the default NoFolder parent and an empty run; Validate requires that parent, and
// FolderName and FolderPath stop at it.
TCatalogData::TCatalogData() {
    FFolders.emplace_back();
    FFolders[0].Live = true;
}

// `ini` is kept as its byte value, 0 to 2, so Write can pack it into two bits of the marks byte.
void TCatalogData::SetMarks(uint32_t folder, TIni ini, bool honoured, bool failed) noexcept {
    TFolder& f = FFolders[folder];
    f.Ini = static_cast<uint8_t>(ini);
    f.Honoured = honoured;
    f.Failed = failed;
}

bool TCatalogData::AnyFailed() const noexcept {
    return std::any_of(FFolders.begin(), FFolders.end(), [](const TFolder& f) { return f.Live && f.Failed; });
}

// Takes the most recently freed slot, reset to defaults, before growing the table; Link then puts
// the folder at the head of its parent's list, so SubFolders shows it first until RelinkAll.
uint32_t TCatalogData::NewFolder(uint32_t parent) {
    uint32_t index;
    if (!FFree.empty()) {
        index = FFree.back();
        FFree.pop_back();
        FFolders[index] = TFolder();
    } else {
        index = static_cast<uint32_t>(FFolders.size());
        FFolders.emplace_back();
    }
    FFolders[index].Parent = parent;
    FFolders[index].Live = true;
    Link(index);
    return index;
}

// Prepends to the parent's child list; a folder with no parent, such as the root, is left out.
void TCatalogData::Link(uint32_t folder) {
    TFolder& f = FFolders[folder];
    if (f.Parent == NoFolder) return;
    f.NextSibling = FFolders[f.Parent].FirstChild;
    FFolders[f.Parent].FirstChild = folder;
}

// Walks the list through a pointer to each link, so removing the first child or a later one is the
// same assignment; a folder not found leaves the list unchanged.
void TCatalogData::Unlink(uint32_t folder) {
    const uint32_t parent = FFolders[folder].Parent;
    if (parent == NoFolder) return;
    for (uint32_t* link = &FFolders[parent].FirstChild; *link != NoFolder; link = &FFolders[*link].NextSibling) {
        if (*link != folder) continue;
        *link = FFolders[folder].NextSibling;
        return;
    }
}

// Clears every list, then links each live folder but the root again; the loop stops at index 1
// because folder 0 has no parent to join.
void TCatalogData::RelinkAll() {
    for (TFolder& f : FFolders) f.FirstChild = f.NextSibling = NoFolder;
    // Backwards, so that each list comes out in the order of the table.
    for (size_t f = FFolders.size(); f-- > 1;)
        if (FFolders[f].Live) Link(static_cast<uint32_t>(f));
}

void TCatalogData::FreeFolders(const std::vector<uint32_t>& folders) {
    if (folders.empty()) return;
    // One pass over the table: a folder goes when the way up from it meets a freed one.
    enum : uint8_t { Unknown, Keep, Free };
    std::vector<uint8_t> state(FFolders.size(), Unknown);
    // Out-of-range indexes and the root are never marked, so the root cannot be freed.
    for (uint32_t f : folders)
        if (f < FFolders.size() && f != 0) state[f] = Free;
    std::vector<uint32_t> chain;
    // Each live folder climbs until it meets a folder whose state is known, and every folder on
    // the climb takes that state, so each is resolved once: with 5 freed and 7 below it, 7 meets 5
    // and becomes Free, while 0 reaches NoFolder and becomes Keep.
    for (uint32_t f = 0; f < FFolders.size(); ++f) {
        if (!FFolders[f].Live) continue;
        chain.clear();
        uint32_t up = f;
        while (up != NoFolder && state[up] == Unknown) {
            chain.push_back(up);
            up = FFolders[up].Parent;
        }
        const uint8_t outcome = up == NoFolder ? static_cast<uint8_t>(Keep) : state[up];
        for (uint32_t c : chain) state[c] = outcome;
    }
    // Only the outermost freed folders leave their parents' lists; one whose parent is freed too
    // goes with that parent.
    for (uint32_t f : folders)
        if (f < FFolders.size() && f != 0 && FFolders[f].Live && state[FFolders[f].Parent] != Free) Unlink(f);
    // A freed folder's run turns into unused pool bytes and its entries leave the count; the slot
    // is reset and goes on the free list.
    for (uint32_t f = 0; f < FFolders.size(); ++f) {
        if (state[f] != Free || !FFolders[f].Live) continue;
        FEntryCount -= FFolders[f].Count;
        FUnusedBytes += FFolders[f].RunBytes;
        FFolders[f] = TFolder();
        FFree.push_back(f);
    }
}

// In child-list order: newest first after NewFolder, table order after RelinkAll, Compact or Read.
std::vector<uint32_t> TCatalogData::SubFolders(uint32_t folder) const {
    std::vector<uint32_t> subs;
    for (uint32_t f = FFolders[folder].FirstChild; f != NoFolder; f = FFolders[f].NextSibling) subs.push_back(f);
    return subs;
}

void TCatalogData::SetRun(uint32_t folder, std::vector<TNewEntry>& entries) {
    // Sorting by raw code units gives the strict order Validate checks when the file is read back.
    std::sort(entries.begin(), entries.end(), [](const TNewEntry& a, const TNewEntry& b) { return a.Name < b.Name; });
    TFolder& f = FFolders[folder];
    // The old run is not reused: it stays in the pool as unused bytes and the new run goes at the
    // end.
    FUnusedBytes += f.RunBytes;
    FEntryCount -= f.Count;
    const size_t runAt = FPool.size();
    // `previous` is the last name written, folder or not, which is what Decode's buffer holds when
    // it reads the next entry.
    std::wstring_view previous;
    for (const TNewEntry& e : entries) {
        const std::wstring_view name = e.Name.substr(0, MaxNameLength);
        const size_t at = FPool.size();
        // A folder's entry is read on its own (for its path), so it shares nothing.
        size_t prefix = 0;
        if (!e.Folder) {
            // After "report.txt", "reports.doc" shares 6 characters and stores only "s.doc".
            const size_t most = std::min({previous.size(), name.size(), MaxPrefix});
            while (prefix < most && previous[prefix] == name[prefix]) ++prefix;
        }
        const std::wstring_view suffix = name.substr(prefix);
        const std::wstring_view match = e.Match.substr(0, MaxNameLength);
        // A match text equal to the name is not stored, so `localized` marks only a real
        // difference.
        const bool wide = AnyWide(suffix), localized = !match.empty() && match != name;
        const uint8_t flags =
            static_cast<uint8_t>((e.Folder ? FolderFlag : 0) | (wide ? WideFlag : 0) | (localized ? LocalizedFlag : 0));
        if (suffix.size() < ShortLength) {
            FPool.push_back(static_cast<uint8_t>(flags | (suffix.size() << 3)));
        } else {
            FPool.push_back(static_cast<uint8_t>(flags | (ShortLength << 3)));
            PutVarint(FPool, suffix.size() - ShortLength);
        }
        // Folder entries carry no prefix byte; Decode knows this from the folder flag read before
        // it.
        if (!e.Folder) FPool.push_back(static_cast<uint8_t>(prefix));
        PutChars(FPool, suffix, wide);
        if (localized) {
            const bool wideMatch = AnyWide(match);
            // The match length is doubled and its low bit marks two-byte characters: 5 one-byte
            // characters give 10.
            PutVarint(FPool, match.size() * 2 + (wideMatch ? 1 : 0));
            PutChars(FPool, match, wideMatch);
        }
        // NameAt points at the entry's head byte, where FolderName starts decoding.
        if (e.Sub != NoFolder) FFolders[e.Sub].NameAt = static_cast<uint32_t>(at);
        previous = name;
    }
    FFolders[folder].RunAt = static_cast<uint32_t>(runAt);
    FFolders[folder].RunBytes = static_cast<uint32_t>(FPool.size() - runAt);
    FFolders[folder].Count = static_cast<uint32_t>(entries.size());
    FEntryCount += entries.size();
}

const uint8_t* TCatalogData::Decode(const uint8_t* p, const uint8_t* end, std::wstring& name, std::wstring& match,
                                    bool& folder, bool& localized) {
    // Each read is bounded by `end`, and the first failed check returns null with nothing more
    // read.
    if (p >= end) return nullptr;
    const uint8_t head = *p++;
    const uint8_t flags = head & 7;
    size_t suffix = head >> 3;
    if (suffix == ShortLength) {
        p = GetVarint(p, end, MaxNameLength, suffix);
        if (!p) return nullptr;
        suffix += ShortLength;
    }
    folder = (flags & FolderFlag) != 0;
    localized = (flags & LocalizedFlag) != 0;
    size_t prefix = 0;
    if (!folder) {
        if (p >= end) return nullptr;
        prefix = *p++;
    }
    // The prefix cannot exceed the previous name, so a run's first entry, read into an empty
    // buffer, must share nothing; names are never empty nor longer than MaxNameLength.
    if (prefix > name.size() || prefix + suffix == 0 || prefix + suffix > MaxNameLength) return nullptr;
    const bool wide = (flags & WideFlag) != 0;
    const size_t width = wide ? 2 : 1;
    if (static_cast<size_t>(end - p) < suffix * width) return nullptr;
    // Resizing keeps the first `prefix` characters of the previous name, which is all the sharing
    // needs.
    name.resize(prefix + suffix);
    for (size_t i = 0; i < suffix; ++i, p += width)
        name[prefix + i] = static_cast<wchar_t>(wide ? (p[0] | (p[1] << 8)) : p[0]);
    if (!localized) return p;
    size_t value = 0;
    // The match length and width come from one varint, value >> 1 and value & 1; an empty match is
    // refused, as SetRun never stores one.
    p = GetVarint(p, end, MaxNameLength * 2 + 1, value);
    if (!p) return nullptr;
    const size_t length = value >> 1, matchWidth = (value & 1) ? 2 : 1;
    if (length == 0 || static_cast<size_t>(end - p) < length * matchWidth) return nullptr;
    match.resize(length);
    for (size_t i = 0; i < length; ++i, p += matchWidth)
        match[i] = static_cast<wchar_t>(matchWidth == 2 ? (p[0] | (p[1] << 8)) : p[0]);
    return p;
}

void TCatalogData::ForEach(uint32_t folder, const std::function<void(const TEntry&)>& f) const {
    const TFolder& d = FFolders[folder];
    const uint8_t* p = FPool.data() + d.RunAt;
    const uint8_t* end = p + d.RunBytes;
    // `name` carries over between entries so Decode can fill each shared prefix from it.
    std::wstring name, match;
    while (p < end) {
        TEntry e;
        // The offset of the entry's head byte in the whole pool, the same kind of offset SetRun
        // stores as NameAt.
        e.At = static_cast<uint32_t>(p - FPool.data());
        bool localized = false;
        p = Decode(p, end, name, match, e.Folder, localized);
        if (!p) return; // only data that was checked gets here
        e.Name = name;
        e.Match = localized ? std::wstring_view(match) : e.Name;
        f(e);
    }
}

std::wstring TCatalogData::FolderName(uint32_t folder) const {
    // Decodes with an empty buffer and the whole pool as bound, which works because a folder entry
    // has no prefix byte and needs nothing before it.
    if (folder == 0 || FFolders[folder].Parent == NoFolder) return {};
    std::wstring name, match;
    bool isFolder = false, localized = false;
    if (!Decode(FPool.data() + FFolders[folder].NameAt, FPool.data() + FPool.size(), name, match, isFolder, localized))
        return {};
    return name;
}

std::wstring TCatalogData::FolderPath(const std::wstring& rootPath, uint32_t folder) const {
    std::vector<uint32_t> chain;
    for (uint32_t f = folder; f != NoFolder && FFolders[f].Parent != NoFolder; f = FFolders[f].Parent)
        chain.push_back(f);
    std::wstring path = rootPath;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        path += FolderName(*it);
        path += L'\\';
    }
    return path;
}

bool TCatalogData::Find(const std::wstring& rootPath, std::wstring_view text, const TReport& report,
                        const std::function<bool()>& stopped, const std::vector<uint32_t>& skip,
                        std::vector<std::wstring>* walk) const {
    // Which folders are left to the caller: those of `skip` with everything below them, and
    // those whose listing failed.
    std::vector<uint8_t> skipped; // 0 unknown, 1 answered here, 2 left to the caller
    // The table is built only when something is skipped or failed; otherwise `skipped` stays empty
    // and every live folder is searched.
    if (!skip.empty() || AnyFailed()) {
        skipped.assign(FFolders.size(), 0);
        for (uint32_t f : skip)
            if (f < FFolders.size()) skipped[f] = 2;
        std::vector<uint32_t> chain;
        for (uint32_t f = 0; f < FFolders.size(); ++f) {
            if (!FFolders[f].Live) continue;
            chain.clear();
            uint32_t up = f;
            while (up != NoFolder && skipped[up] == 0) {
                chain.push_back(up);
                up = FFolders[up].Parent;
            }
            // As in FreeFolders: a climb reaching NoFolder is answered here (1), one meeting a
            // skipped folder inherits 2.
            const uint8_t outcome = up == NoFolder ? 1 : skipped[up];
            for (uint32_t c : chain) skipped[c] = outcome;
        }
        if (walk) {
            for (uint32_t f = 0; f < FFolders.size(); ++f) {
                if (!FFolders[f].Live) continue;
                const uint32_t parent = FFolders[f].Parent;
                // Only a skipped folder whose parent is not skipped goes to `walk`, so each
                // skipped subtree is named once; failed folders outside them are added too.
                const bool outermost = skipped[f] == 2 && (parent == NoFolder || skipped[parent] != 2);
                if (outermost || (skipped[f] == 1 && FFolders[f].Failed)) walk->push_back(FolderPath(rootPath, f));
            }
        }
    }
    std::wstring path, name, match;
    for (uint32_t f = 0; f < FFolders.size(); ++f) {
        const TFolder& folder = FFolders[f];
        if (!folder.Live || (!skipped.empty() && skipped[f] == 2)) continue;
        // `stopped` is asked before each folder and each entry.
        if (stopped()) return false;
        const uint8_t* p = FPool.data() + folder.RunAt;
        const uint8_t* end = p + folder.RunBytes;
        // The path is built once, at the folder's first match, and `base` marks where entry names
        // begin, so folders without a match cost no FolderPath call.
        size_t base = std::wstring::npos;
        name.clear();
        while (p < end) {
            if (stopped()) return false;
            bool isFolder = false, localized = false;
            p = Decode(p, end, name, match, isFolder, localized);
            // A malformed entry ends this folder's run but not the search.
            if (!p) break;
            const std::wstring_view matched = localized ? std::wstring_view(match) : std::wstring_view(name);
            // `text` is used as given, so it must already be lower-cased.
            if (!Contains(matched, text)) continue;
            if (base == std::wstring::npos) {
                path = FolderPath(rootPath, f);
                base = path.size();
            }
            path.resize(base);
            path += name;
            const std::wstring_view pathView(path);
            report(pathView, localized ? matched : pathView.substr(base), isFolder);
        }
    }
    return true;
}

size_t TCatalogData::Bytes() const noexcept {
    // Capacities rather than sizes, so headroom in the table, free list and pool counts too.
    return sizeof(*this) + FFolders.capacity() * sizeof(TFolder) + FFree.capacity() * sizeof(uint32_t) +
        FPool.capacity();
}

void TCatalogData::Compact() {
    // Parents first: each folder's subfolders follow in the order of the table.
    std::vector<std::vector<uint32_t>> children(FFolders.size());
    // Children are gathered in ascending index order; folders not reached from the root through
    // live parents drop out of `order`.
    for (uint32_t f = 1; f < FFolders.size(); ++f)
        if (FFolders[f].Live && FFolders[f].Parent < FFolders.size()) children[FFolders[f].Parent].push_back(f);
    std::vector<uint32_t> order{0};
    // Breadth-first from the root: `order` grows while it is read, so every folder lands after its
    // parent.
    for (size_t i = 0; i < order.size(); ++i)
        for (uint32_t c : children[order[i]]) order.push_back(c);
    std::vector<uint32_t> renumbered(FFolders.size(), NoFolder);
    for (size_t i = 0; i < order.size(); ++i) renumbered[order[i]] = static_cast<uint32_t>(i);
    std::vector<TFolder> folders;
    folders.reserve(order.size());
    std::vector<uint8_t> pool;
    size_t poolBytes = 0;
    for (uint32_t f : order) poolBytes += FFolders[f].RunBytes;
    pool.reserve(poolBytes);
    for (uint32_t f : order) {
        TFolder d = FFolders[f];
        const uint32_t runAt = static_cast<uint32_t>(pool.size());
        // Runs are copied back to back in the new order, leaving out the unused bytes.
        pool.insert(pool.end(), FPool.begin() + d.RunAt, FPool.begin() + d.RunAt + d.RunBytes);
        d.RunAt = runAt;
        if (d.Parent != NoFolder) {
            // Its entry moved with its parent's run, which was placed before it.
            const TFolder& oldParent = FFolders[d.Parent];
            const TFolder& newParent = folders[renumbered[d.Parent]];
            // An entry keeps its offset inside its parent's run: NameAt 1200 in a parent run at
            // 1000 that now starts at 40 becomes 240.
            d.NameAt = d.NameAt - oldParent.RunAt + newParent.RunAt;
            d.Parent = renumbered[d.Parent];
        }
        folders.push_back(d);
    }
    FFolders = std::move(folders);
    FPool = std::move(pool);
    // No free slot or unused byte remains, and the child lists are rebuilt in the new table order.
    FFree.clear();
    FFree.shrink_to_fit();
    FUnusedBytes = 0;
    RelinkAll();
}

// As Compact leaves it, and as a file is read: every folder after its parent, the runs in the
// order of the folders without a gap.
bool TCatalogData::Canonical() const noexcept {
    if (FUnusedBytes || !FFree.empty()) return false;
    size_t next = 0;
    for (uint32_t f = 0; f < FFolders.size(); ++f) {
        // Each run must start where the previous ended, and each folder but the root must come
        // after its parent.
        if (FFolders[f].RunAt != next || (f > 0 && FFolders[f].Parent >= f)) return false;
        next += FFolders[f].RunBytes;
    }
    return next == FPool.size();
}

void TCatalogData::Write(std::string& out) const {
    // Non-canonical data is compacted in a copy and the copy written, so the live data keeps its
    // numbering.
    if (!Canonical()) {
        TCatalogData compact = *this;
        compact.Compact();
        compact.Write(out);
        return;
    }
    // Per folder 25 bytes: LastWrite 8, Parent, NameAt, RunAt and RunBytes 4 each, then a marks
    // byte of Ini in bits 0-1, Honoured 4 and Failed 8; Count and the child lists are rebuilt by
    // Validate.
    PutLE<uint32_t>(out, static_cast<uint32_t>(FFolders.size()));
    for (const TFolder& f : FFolders) {
        PutLE<uint64_t>(out, f.LastWrite);
        PutLE<uint32_t>(out, f.Parent);
        PutLE<uint32_t>(out, f.NameAt);
        PutLE<uint32_t>(out, f.RunAt);
        PutLE<uint32_t>(out, f.RunBytes);
        PutLE<uint8_t>(out, static_cast<uint8_t>(f.Ini | (f.Honoured ? 4 : 0) | (f.Failed ? 8 : 0)));
    }
    PutLE<uint32_t>(out, static_cast<uint32_t>(FPool.size()));
    out.append(reinterpret_cast<const char*>(FPool.data()), FPool.size());
}

bool TCatalogData::Read(std::string_view& in, TCatalogData& data) {
    constexpr size_t FolderBytes = 8 + 4 * 4 + 1;
    uint32_t count = 0;
    // A count that cannot fit in the bytes left is refused before the table is sized: 1000 folders
    // need at least 25000 bytes.
    if (!GetLE(in, count) || count == 0 || in.size() / FolderBytes < count) return false;
    TCatalogData d;
    d.FFolders.resize(count);
    for (TFolder& f : d.FFolders) {
        // The GetLE results can be ignored because the size check above covers all 25 bytes of
        // every folder.
        uint8_t marks = 0;
        (void)GetLE(in, f.LastWrite);
        (void)GetLE(in, f.Parent);
        (void)GetLE(in, f.NameAt);
        (void)GetLE(in, f.RunAt);
        (void)GetLE(in, f.RunBytes);
        (void)GetLE(in, marks);
        // Ini 3 and any bit above Failed are refused, so only marks Write can make pass.
        if ((marks & 3) > 2 || (marks & ~15)) return false;
        f.Ini = marks & 3;
        f.Honoured = (marks & 4) != 0;
        f.Failed = (marks & 8) != 0;
        // A written table has no free slots, so every folder read is live.
        f.Live = true;
    }
    uint32_t poolBytes = 0;
    if (!GetLE(in, poolBytes) || in.size() < poolBytes) return false;
    d.FPool.assign(reinterpret_cast<const uint8_t*>(in.data()),
                   reinterpret_cast<const uint8_t*>(in.data()) + poolBytes);
    in.remove_prefix(poolBytes);
    if (!d.Validate()) return false;
    // On failure `in` may already be advanced, but `data` is replaced only once Validate accepts
    // the copy.
    data = std::move(d);
    return true;
}

// What Write makes: the root first with no parent, every other folder after its parent, the runs
// one after the other without a gap, each a sequence of well-formed entries in strict name order,
// and each folder's own entry a folder entry of its parent's run that no other folder claims.
bool TCatalogData::Validate() {
    // The root must have no parent and an own-entry offset of 0, the default Write leaves for it.
    if (FFolders.empty() || FFolders[0].Parent != NoFolder || FFolders[0].NameAt != 0) return false;
    size_t next = 0;
    std::vector<std::vector<uint32_t>> folderEntries(FFolders.size()); // ascending: runs are read in order
    std::wstring name, match, previous;
    size_t entries = 0;
    for (uint32_t f = 0; f < FFolders.size(); ++f) {
        TFolder& d = FFolders[f];
        // A parent must come before its child, which also rules out cycles.
        if (f > 0 && d.Parent >= f) return false;
        // Comparing RunBytes with the bytes left, rather than adding it to RunAt, cannot overflow,
        // since `next` never passes the pool size.
        if (d.RunAt != next || d.RunBytes > FPool.size() - next) return false;
        next += d.RunBytes;
        const uint8_t* p = FPool.data() + d.RunAt;
        const uint8_t* end = p + d.RunBytes;
        // Each run starts with an empty buffer, so its first entry must share no prefix.
        name.clear();
        uint32_t count = 0;
        while (p < end) {
            const uint32_t at = static_cast<uint32_t>(p - FPool.data());
            bool folder = false, localized = false;
            p = Decode(p, end, name, match, folder, localized);
            // Names must rise strictly within a run, which rules out duplicates, and a stored
            // match must differ from its name.
            if (!p || (count > 0 && !(previous < name)) || (localized && match == name)) return false;
            if (folder) folderEntries[f].push_back(at);
            previous = name;
            ++count;
        }
        d.Count = count;
        entries += count;
        if (d.Failed && count) return false;
    }
    if (next != FPool.size()) return false;
    // Each non-root folder must point at a folder entry of its parent's run, found by binary
    // search over the offsets gathered above, and no two folders may point at the same one.
    std::vector<std::vector<bool>> claimed(FFolders.size());
    for (uint32_t f = 0; f < FFolders.size(); ++f) claimed[f].assign(folderEntries[f].size(), false);
    for (uint32_t f = 1; f < FFolders.size(); ++f) {
        const std::vector<uint32_t>& own = folderEntries[FFolders[f].Parent];
        const auto it = std::lower_bound(own.begin(), own.end(), FFolders[f].NameAt);
        if (it == own.end() || *it != FFolders[f].NameAt) return false;
        const size_t i = static_cast<size_t>(it - own.begin());
        if (claimed[FFolders[f].Parent][i]) return false;
        claimed[FFolders[f].Parent][i] = true;
    }
    // The entry count and child lists, which the file does not carry, are set only after every
    // check has passed.
    FEntryCount = entries;
    RelinkAll();
    return true;
}

uint64_t CatalogChecksum(std::string_view payload) {
    uint64_t h = 14695981039346656037ull;
    for (char c : payload) {
        // Each byte is xored in before the multiply, the FNV-1a order.
        h ^= static_cast<uint8_t>(c);
        h *= 1099511628211ull;
    }
    return h;
}

std::string EncodeCatalogFile(const std::vector<TKeptRootRef>& roots) {
    std::string payload;
    PutLE<uint32_t>(payload, static_cast<uint32_t>(roots.size()));
    // Per root: path length, the path in 16-bit units, the whole-tree byte, then the data as Write
    // makes it.
    for (const TKeptRootRef& root : roots) {
        PutLE<uint32_t>(payload, static_cast<uint32_t>(root.Path.size()));
        for (wchar_t c : root.Path) PutLE<uint16_t>(payload, static_cast<uint16_t>(c));
        PutLE<uint8_t>(payload, root.WholeTree ? 1 : 0);
        root.Data->Write(payload);
    }
    // The header is 32 bytes, matching CatalogFileHeaderBytes: magic 8, version 4, a zero reserved
    // field 4, payload length 8 and checksum 8.
    std::string file(Magic, sizeof(Magic));
    PutLE<uint32_t>(file, CatalogFileVersion);
    PutLE<uint32_t>(file, 0);
    PutLE<uint64_t>(file, payload.size());
    PutLE<uint64_t>(file, CatalogChecksum(payload));
    file += payload;
    return file;
}

bool DecodeCatalogFile(std::string_view bytes, std::vector<TKeptRoot>& roots) {
    roots.clear();
    // The header size is checked first, so the four GetLE calls below cannot run short.
    if (bytes.size() < CatalogFileHeaderBytes || std::memcmp(bytes.data(), Magic, sizeof(Magic)) != 0) return false;
    std::string_view in = bytes.substr(sizeof(Magic));
    uint32_t version = 0, reserved = 0;
    uint64_t length = 0, checksum = 0;
    (void)GetLE(in, version);
    (void)GetLE(in, reserved);
    (void)GetLE(in, length);
    (void)GetLE(in, checksum);
    // The length must equal the bytes after the header exactly, and the checksum must match over
    // all of them, before any root is parsed.
    if (version != CatalogFileVersion || reserved != 0 || length != in.size() || CatalogChecksum(in) != checksum)
        return false;
    uint32_t count = 0;
    if (!GetLE(in, count) || count > 64) return false;
    std::vector<TKeptRoot> read(count);
    for (TKeptRoot& root : read) {
        uint32_t pathLength = 0;
        // The path length is bounded by MaxNameLength and by the bytes left, two per unit, before
        // the string is sized.
        if (!GetLE(in, pathLength) || pathLength > TCatalogData::MaxNameLength || in.size() / 2 < pathLength)
            return false;
        root.Path.resize(pathLength);
        for (wchar_t& c : root.Path) {
            uint16_t unit = 0;
            (void)GetLE(in, unit);
            c = static_cast<wchar_t>(unit);
        }
        uint8_t whole = 0;
        if (!GetLE(in, whole) || whole > 1) return false;
        root.WholeTree = whole == 1;
        // Read advances `in` past this root, so the next root starts where it ended.
        if (!TCatalogData::Read(in, root.Data)) return false;
    }
    // Bytes left after the last root are refused.
    if (!in.empty()) return false;
    // `roots` is filled only once the whole file has been read.
    roots = std::move(read);
    return true;
}

} // namespace qmo
