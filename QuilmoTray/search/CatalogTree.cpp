#include "search/CatalogTree.h"

#include "shell/ShellUtils.h"
#include "startmenu/FolderContent.h"
#include "sysutil/TextUtils.h"
#include "UniqueHandle.h"

#include <windows.h>

#include <algorithm>
#include <unordered_map>

namespace qmo {

namespace {

bool IsShortcutName(std::wstring_view name) {
    if (name.size() < 4) return false;
    std::wstring_view ext = name.substr(name.size() - 4);
    return ext[0] == L'.' && (ext[1] | 0x20) == L'l' && (ext[2] | 0x20) == L'n' && (ext[3] | 0x20) == L'k';
}

wchar_t LowerAscii(wchar_t c) { return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c + 32) : c; }

uint32_t HashName(std::wstring_view name) {
    uint32_t h = 2166136261u;
    for (wchar_t c : name) {
        h ^= static_cast<uint32_t>(c);
        h *= 16777619u;
    }
    return h;
}

// A name in the pool: its length times two plus one when stored two bytes per character, as a
// base-128 number, then the characters.
struct TPooledName {
    const uint8_t* Chars;
    size_t Length;
    bool Wide;
    [[nodiscard]] wchar_t At(size_t i) const {
        return Wide ? static_cast<wchar_t>(Chars[2 * i] | (Chars[2 * i + 1] << 8)) : static_cast<wchar_t>(Chars[i]);
    }
};

TPooledName Decode(const std::vector<uint8_t>& pool, uint32_t offset) {
    const uint8_t* p = pool.data() + offset;
    size_t value = 0;
    int shift = 0;
    while (*p & 0x80) {
        value |= static_cast<size_t>(*p++ & 0x7F) << shift;
        shift += 7;
    }
    value |= static_cast<size_t>(*p++) << shift;
    return {p, value >> 1, (value & 1) != 0};
}

} // namespace

TCatalogTree::TCatalogTree(std::wstring rootPath, bool wholeTree)
    : FRootPath(std::move(rootPath)), FWholeTree(wholeTree) {}

uint32_t TCatalogTree::Intern(std::wstring_view name) {
    if ((FNameCount + 1) * 2 > FSlots.size()) GrowSlots();
    const size_t mask = FSlots.size() - 1;
    for (size_t i = HashName(name) & mask;; i = (i + 1) & mask) {
        if (FSlots[i] == 0) {
            const uint32_t offset = static_cast<uint32_t>(FPool.size());
            bool wide = false;
            for (wchar_t c : name) wide |= c > 0xFF;
            size_t value = name.size() * 2 + (wide ? 1 : 0);
            while (value >= 0x80) {
                FPool.push_back(static_cast<uint8_t>(value | 0x80));
                value >>= 7;
            }
            FPool.push_back(static_cast<uint8_t>(value));
            for (wchar_t c : name) {
                FPool.push_back(static_cast<uint8_t>(c & 0xFF));
                if (wide) FPool.push_back(static_cast<uint8_t>(c >> 8));
            }
            FSlots[i] = offset + 1;
            ++FNameCount;
            return offset;
        }
        if (NameEquals(FSlots[i] - 1, name)) return FSlots[i] - 1;
    }
}

void TCatalogTree::GrowSlots() {
    std::vector<uint32_t> old = std::move(FSlots);
    FSlots.assign(old.empty() ? 1024 : old.size() * 2, 0);
    const size_t mask = FSlots.size() - 1;
    for (uint32_t slot : old) {
        if (!slot) continue;
        const std::wstring text = NameText(slot - 1);
        size_t i = HashName(text) & mask;
        while (FSlots[i]) i = (i + 1) & mask;
        FSlots[i] = slot;
    }
}

std::wstring TCatalogTree::NameText(uint32_t name) const {
    const TPooledName n = Decode(FPool, name);
    std::wstring text(n.Length, L'\0');
    for (size_t i = 0; i < n.Length; ++i) text[i] = n.At(i);
    return text;
}

bool TCatalogTree::NameEquals(uint32_t name, std::wstring_view text) const {
    const TPooledName n = Decode(FPool, name);
    if (n.Length != text.size()) return false;
    for (size_t i = 0; i < n.Length; ++i)
        if (n.At(i) != text[i]) return false;
    return true;
}

bool TCatalogTree::Contains(uint32_t name, std::wstring_view lowerText, bool narrowText) const {
    const TPooledName n = Decode(FPool, name);
    const size_t m = lowerText.size();
    if (m == 0) return true;
    if (n.Length < m) return false;
    const size_t last = n.Length - m;
    if (!n.Wide) {
        // A name of one-byte characters; every search runs this over the whole tree.
        if (!narrowText) return false;
        const uint8_t* p = n.Chars;
        const wchar_t first = lowerText[0];
        const wchar_t firstUpper = (first >= L'a' && first <= L'z') ? static_cast<wchar_t>(first - 32) : first;
        for (size_t start = 0; start <= last; ++start) {
            if (p[start] != first && p[start] != firstUpper) continue;
            size_t k = 1;
            while (k < m && LowerAscii(p[start + k]) == lowerText[k]) ++k;
            if (k == m) return true;
        }
        return false;
    }
    for (size_t start = 0; start <= last; ++start) {
        if (LowerAscii(n.At(start)) != lowerText[0]) continue;
        size_t k = 1;
        while (k < m && LowerAscii(n.At(start + k)) == lowerText[k]) ++k;
        if (k == m) return true;
    }
    return false;
}

size_t TCatalogTree::Bytes() const noexcept {
    size_t bytes = sizeof(*this) + FFolders.capacity() * sizeof(TFolder) + FFreeFolders.capacity() * sizeof(uint32_t) +
        FPool.capacity() + FSlots.capacity() * sizeof(uint32_t);
    for (const TFolder& f : FFolders) bytes += f.Children.capacity() * sizeof(TEntry);
    return bytes;
}

bool TCatalogTree::MostlyStale() const noexcept { return FPool.size() > 2 * FLivePoolBytes + 65536; }

uint32_t TCatalogTree::NewFolder(uint32_t parent, uint32_t name) {
    uint32_t index;
    if (!FFreeFolders.empty()) {
        index = FFreeFolders.back();
        FFreeFolders.pop_back();
    } else {
        index = static_cast<uint32_t>(FFolders.size());
        FFolders.emplace_back();
    }
    TFolder& f = FFolders[index];
    f.Parent = parent;
    f.Name = name;
    f.Ini = TIni::Unknown;
    f.Live = true;
    f.Honoured = false;
    f.Children.clear();
    return index;
}

void TCatalogTree::FreeFolder(uint32_t folder) {
    std::vector<TEntry> children = std::move(FFolders[folder].Children);
    FFolders[folder].Children = {};
    FFolders[folder].Live = false;
    FEntryCount -= children.size();
    FFreeFolders.push_back(folder);
    for (const TEntry& e : children)
        if (e.Sub != FileMark && e.Sub != NotEntered) FreeFolder(e.Sub);
}

std::wstring TCatalogTree::FolderPath(uint32_t folder) const {
    std::vector<uint32_t> names;
    for (uint32_t f = folder; FFolders[f].Parent != NoParent; f = FFolders[f].Parent) names.push_back(FFolders[f].Name);
    std::wstring path = FRootPath;
    for (auto it = names.rbegin(); it != names.rend(); ++it) {
        path += NameText(*it);
        path += L'\\';
    }
    return path;
}

bool TCatalogTree::Build(const std::function<bool()>& stopped) {
    FFolders.clear();
    FFreeFolders.clear();
    FPool.clear();
    FSlots.clear();
    FNameCount = 0;
    FEntryCount = 0;
    if (FRootPath.empty()) return true;
    const uint32_t root = NewFolder(NoParent, 0);
    std::wstring path = FRootPath;
    path.reserve(1024);
    (void)List(root, path, ::GetFileAttributesW(FRootPath.c_str()), nullptr, stopped);
    // The pool grew by doubling; what it will still take is a few renames.
    FPool.shrink_to_fit();
    FFolders.shrink_to_fit();
    FLivePoolBytes = FPool.size();
    return !stopped();
}

uint32_t TCatalogTree::MatchOf(std::wstring& path, uint32_t name, std::wstring_view nameText, DWORD attributes,
                               bool localized, void* cache) {
    if (!localized) return name;
    const size_t base = path.size();
    path += nameText;
    const std::wstring localizedName = GetLocalizedName(path, attributes, *static_cast<TDesktopIniCache*>(cache));
    path.resize(base);
    return localizedName.empty() ? name : Intern(localizedName);
}

// Mirrors the folder walk entry for entry: the same listing call, the same entries skipped, the
// same conditions for asking a desktop.ini (the folders' marks among them, taken from the same
// directory entries), so that an answer from here equals a walk's.
TCatalogTree::TIni TCatalogTree::List(uint32_t folder, std::wstring& path, DWORD attributes, std::vector<TEntry>* keep,
                                      const std::function<bool()>& stopped) {
    const size_t base = path.size();
    path += L"*.*";
    WIN32_FIND_DATAW data;
    qmo::TFindHandle find(::FindFirstFileExW(path.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr,
                                             FIND_FIRST_EX_LARGE_FETCH));
    path.resize(base);
    if (!find) {
        if (keep) {
            FEntryCount -= keep->size();
            for (const TEntry& e : *keep)
                if (e.Sub != FileMark && e.Sub != NotEntered) FreeFolder(e.Sub);
        }
        FFolders[folder].Ini = TIni::Unknown;
        FFolders[folder].Honoured = HonoursDesktopIni(attributes);
        return TIni::Unknown;
    }
    // Kept subfolders by name: a folder listed anew keeps the subtrees that are still there.
    std::unordered_map<uint32_t, uint32_t> kept;
    if (keep)
        for (const TEntry& e : *keep)
            if (e.Sub != FileMark && e.Sub != NotEntered) kept.emplace(e.Name, e.Sub);
    TDesktopIniCache cache(attributes);
    TIni ownIni = TIni::Absent;
    std::vector<TEntry> children;
    do {
        if (stopped()) break;
        const std::wstring_view name(data.cFileName);
        const bool isFolder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        if (isFolder && (name == L"." || name == L"..")) continue;
        TEntry entry{Intern(name), 0, FileMark};
        TIni subIni = TIni::Unknown;
        if (isFolder) {
            entry.Sub = NotEntered;
            if (FWholeTree && !(data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
                auto old = kept.find(entry.Name);
                if (old != kept.end()) {
                    entry.Sub = old->second;
                    kept.erase(old);
                    subIni = FFolders[entry.Sub].Ini;
                    // Marked or unmarked since: the names of its shortcuts follow.
                    if (FFolders[entry.Sub].Honoured != HonoursDesktopIni(data.dwFileAttributes)) {
                        std::vector<TEntry> previous = std::move(FFolders[entry.Sub].Children);
                        FFolders[entry.Sub].Children = {};
                        path += name;
                        path += L'\\';
                        subIni = List(entry.Sub, path, data.dwFileAttributes, &previous, stopped);
                        path.resize(base);
                    }
                } else {
                    entry.Sub = NewFolder(folder, entry.Name);
                    path += name;
                    path += L'\\';
                    subIni = List(entry.Sub, path, data.dwFileAttributes, nullptr, stopped);
                    path.resize(base);
                }
            }
        } else if (name.size() == 11 && SameTextOrdinal(name, L"desktop.ini")) {
            ownIni = TIni::Present;
        }
        const bool localized = isFolder ? subIni != TIni::Absent && HonoursDesktopIni(data.dwFileAttributes)
                                        : cache.Honoured() && IsShortcutName(name);
        entry.Match = MatchOf(path, entry.Name, name, data.dwFileAttributes, localized, &cache);
        children.push_back(entry);
    } while (::FindNextFileW(find.Get(), &data));
    for (const auto& gone : kept) FreeFolder(gone.second);
    children.shrink_to_fit();
    FEntryCount += children.size();
    if (keep) FEntryCount -= keep->size();
    FFolders[folder].Children = std::move(children);
    FFolders[folder].Ini = ownIni;
    FFolders[folder].Honoured = cache.Honoured();
    return ownIni;
}

uint32_t TCatalogTree::KnownFolder(std::wstring_view relative, std::wstring& path, bool& exact) const {
    uint32_t folder = 0;
    path = FRootPath;
    // Down the known folders, as far as they go.
    while (!relative.empty()) {
        const size_t cut = relative.find(L'\\');
        const std::wstring_view part = relative.substr(0, cut);
        uint32_t next = NoParent;
        for (const TEntry& e : FFolders[folder].Children) {
            if (e.Sub == FileMark || e.Sub == NotEntered) continue;
            const std::wstring name = NameText(e.Name);
            if (SameTextOrdinal(name, part)) {
                next = e.Sub;
                path += name;
                path += L'\\';
                break;
            }
        }
        if (next == NoParent) break;
        folder = next;
        relative = cut == std::wstring_view::npos ? std::wstring_view() : relative.substr(cut + 1);
    }
    exact = relative.empty();
    return folder;
}

void TCatalogTree::Relist(std::wstring_view relativeFolder, const std::function<bool()>& stopped) {
    if (FFolders.empty() || FRootPath.empty()) return;
    std::wstring path;
    bool exact = false;
    const uint32_t folder = KnownFolder(relativeFolder, path, exact);
    RelistKnown(folder, path, stopped);
}

void TCatalogTree::RelistIfListed(std::wstring_view relativeEntry, const std::function<bool()>& stopped) {
    if (FFolders.empty() || FRootPath.empty() || relativeEntry.empty()) return;
    std::wstring path;
    bool exact = false;
    const uint32_t folder = KnownFolder(relativeEntry, path, exact);
    if (exact) RelistKnown(folder, path, stopped);
}

void TCatalogTree::RelistKnown(uint32_t folder, std::wstring& path, const std::function<bool()>& stopped) {
    // Read afresh: a change of its marks may be what brought the folder here. One call per
    // relisting, not per entry.
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    std::vector<TEntry> previous = std::move(FFolders[folder].Children);
    FFolders[folder].Children = {};
    (void)List(folder, path, attributes, &previous, stopped);
    // The folder's own localized name follows its desktop.ini and its marks, which may just have
    // changed.
    const uint32_t parent = FFolders[folder].Parent;
    if (parent == NoParent) return;
    for (TEntry& e : FFolders[parent].Children) {
        if (e.Sub != folder) continue;
        std::wstring parentPath = FolderPath(parent);
        TDesktopIniCache unused(INVALID_FILE_ATTRIBUTES); // a folder's name is in its own desktop.ini
        e.Match = MatchOf(parentPath, e.Name, NameText(e.Name), attributes,
                          FFolders[folder].Ini != TIni::Absent && HonoursDesktopIni(attributes), &unused);
        break;
    }
}

bool TCatalogTree::Find(std::wstring_view text, const TReport& report, const std::function<bool()>& stopped) const {
    std::wstring path, localized;
    const bool narrowText = std::all_of(text.begin(), text.end(), [](wchar_t c) { return c <= 0xFF; });
    for (uint32_t f = 0; f < FFolders.size(); ++f) {
        const TFolder& folder = FFolders[f];
        if (!folder.Live) continue;
        if (stopped()) return false;
        size_t base = std::wstring::npos;
        for (const TEntry& e : folder.Children) {
            if (!Contains(e.Match, text, narrowText)) continue;
            if (base == std::wstring::npos) {
                path = FolderPath(f);
                base = path.size();
            }
            path.resize(base);
            const TPooledName name = Decode(FPool, e.Name);
            for (size_t i = 0; i < name.Length; ++i) path += name.At(i);
            const std::wstring_view pathView(path);
            if (e.Match == e.Name) {
                report(pathView, pathView.substr(base), e.Sub != FileMark);
            } else {
                localized = NameText(e.Match);
                report(pathView, localized, e.Sub != FileMark);
            }
        }
    }
    return true;
}

} // namespace qmo
