#include "search/CatalogTree.h"

#include "search/LinkLoopGuard.h"
#include "shell/ShellUtils.h"
#include "startmenu/FolderContent.h"
#include "sysutil/TextUtils.h"
#include "UniqueHandle.h"

#include <deque>
#include <unordered_map>

namespace qmo {

namespace {

bool IsShortcutName(std::wstring_view name) {
    if (name.size() < 4) return false;
    std::wstring_view ext = name.substr(name.size() - 4);
    return ext[0] == L'.' && (ext[1] | 0x20) == L'l' && (ext[2] | 0x20) == L'n' && (ext[3] | 0x20) == L'k';
}

uint64_t TimeOf(const FILETIME& time) {
    return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

} // namespace

TCatalogTree::TCatalogTree(std::wstring rootPath, bool wholeTree)
    : FRootPath(std::move(rootPath)), FWholeTree(wholeTree) {}

TCatalogTree::TCatalogTree(std::wstring rootPath, bool wholeTree, TCatalogData data)
    : FRootPath(std::move(rootPath)), FWholeTree(wholeTree), FData(std::move(data)) {}

bool TCatalogTree::Build(const std::function<bool()>& stopped) {
    FData = TCatalogData();
    if (FRootPath.empty()) return true;
    std::wstring path = FRootPath;
    path.reserve(1024);
    RelistKnown(0, path, stopped);
    return !stopped();
}

// Mirrors the folder walk entry for entry: the same listing call, the same entries skipped, the
// same conditions for asking a desktop.ini (the folders' marks among them, taken from the same
// directory entries), so that an answer from here equals a walk's. The listing is read whole and
// closed before the subfolders are listed: a folder's run is written once its subfolders tell
// whether they have a desktop.ini.
TCatalogData::TIni TCatalogTree::List(uint32_t folder, std::wstring& path, DWORD attributes,
                                      const std::vector<uint32_t>* keep, const std::function<bool()>& stopped,
                                      TLinkLoopGuard& guard) {
    using TIni = TCatalogData::TIni;
    const size_t base = path.size();
    struct TListed {
        size_t NameAt, NameLength;
        DWORD Attributes;
        uint64_t LastWrite;
    };
    std::wstring names;
    std::vector<TListed> listed;
    TIni ownIni = TIni::Absent;
    {
        path += L"*.*";
        WIN32_FIND_DATAW data;
        qmo::TFindHandle find(::FindFirstFileExW(path.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr,
                                                 FIND_FIRST_EX_LARGE_FETCH));
        path.resize(base);
        if (!find) {
            if (keep) FData.FreeFolders(*keep);
            std::vector<TCatalogData::TNewEntry> none;
            FData.SetRun(folder, none);
            FData.SetMarks(folder, TIni::Unknown, HonoursDesktopIni(attributes), true);
            return TIni::Unknown;
        }
        do {
            if (stopped()) return TIni::Unknown; // the tree is dropped unfinished
            const std::wstring_view name(data.cFileName);
            const bool isFolder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
            if (isFolder && (name == L"." || name == L"..")) continue;
            if (!isFolder && name.size() == 11 && SameTextOrdinal(name, L"desktop.ini")) ownIni = TIni::Present;
            listed.push_back({names.size(), name.size(), data.dwFileAttributes, TimeOf(data.ftLastWriteTime)});
            names += name;
        } while (::FindNextFileW(find.Get(), &data));
    }
    // Kept subfolders by name: a folder listed anew keeps the subtrees that are still there.
    std::unordered_map<std::wstring, uint32_t> kept;
    if (keep)
        for (uint32_t sub : *keep) kept.emplace(FData.FolderName(sub), sub);
    TDesktopIniCache cache(attributes);
    std::deque<std::wstring> localizedNames; // stable: the entries refer to them
    std::vector<TCatalogData::TNewEntry> entries;
    entries.reserve(listed.size());
    for (const TListed& l : listed) {
        if (stopped()) return TIni::Unknown;
        const std::wstring_view name = std::wstring_view(names).substr(l.NameAt, l.NameLength);
        const bool isFolder = (l.Attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        TCatalogData::TNewEntry entry{name, {}, isFolder, TCatalogData::NoFolder};
        TIni subIni = TIni::Unknown;
        if (isFolder && FWholeTree) {
            path += name;
            path += L'\\';
            const bool enter = !(l.Attributes & FILE_ATTRIBUTE_REPARSE_POINT) || !guard.LeadsBack(path);
            auto old = kept.find(std::wstring(name));
            if (enter) {
                guard.Enter(path.size());
                if (old != kept.end()) {
                    entry.Sub = old->second;
                    kept.erase(old);
                    subIni = FData.Ini(entry.Sub);
                    // Marked or unmarked since: the names of its shortcuts follow. (A kept folder
                    // keeps the time of its own last listing: a later one seen here would hide its
                    // changes from a check.)
                    if (FData.Honoured(entry.Sub) != HonoursDesktopIni(l.Attributes) || FData.Failed(entry.Sub)) {
                        const std::vector<uint32_t> previous = FData.SubFolders(entry.Sub);
                        subIni = List(entry.Sub, path, l.Attributes, &previous, stopped, guard);
                        FData.SetLastWrite(entry.Sub, l.LastWrite);
                    }
                } else {
                    entry.Sub = FData.NewFolder(folder);
                    subIni = List(entry.Sub, path, l.Attributes, nullptr, stopped, guard);
                    FData.SetLastWrite(entry.Sub, l.LastWrite);
                }
                guard.Leave();
            }
            path.resize(base);
        }
        const bool localized = isFolder ? subIni != TIni::Absent && HonoursDesktopIni(l.Attributes)
                                        : cache.Honoured() && IsShortcutName(name);
        if (localized) {
            path += name;
            std::wstring localizedName = GetLocalizedName(path, l.Attributes, cache);
            path.resize(base);
            if (!localizedName.empty()) {
                localizedNames.push_back(std::move(localizedName));
                entry.Match = localizedNames.back();
            }
        }
        entries.push_back(entry);
    }
    std::vector<uint32_t> gone;
    for (const auto& g : kept) gone.push_back(g.second);
    FData.FreeFolders(gone);
    FData.SetRun(folder, entries);
    FData.SetMarks(folder, ownIni, cache.Honoured(), false);
    return ownIni;
}

uint32_t TCatalogTree::KnownFolder(std::wstring_view relative, bool& exact) const {
    uint32_t folder = 0;
    // Down the known folders, as far as they go.
    while (!relative.empty()) {
        const size_t cut = relative.find(L'\\');
        const std::wstring_view part = relative.substr(0, cut);
        uint32_t next = TCatalogData::NoFolder;
        for (uint32_t sub : FData.SubFolders(folder)) {
            if (SameTextOrdinal(FData.FolderName(sub), part)) {
                next = sub;
                break;
            }
        }
        if (next == TCatalogData::NoFolder) break;
        folder = next;
        relative = cut == std::wstring_view::npos ? std::wstring_view() : relative.substr(cut + 1);
    }
    exact = relative.empty();
    return folder;
}

void TCatalogTree::Relist(std::wstring_view relativeFolder, const std::function<bool()>& stopped) {
    if (FRootPath.empty()) return;
    bool exact = false;
    const uint32_t folder = KnownFolder(relativeFolder, exact);
    std::wstring path = FData.FolderPath(FRootPath, folder);
    RelistKnown(folder, path, stopped);
}

void TCatalogTree::RelistIfListed(std::wstring_view relativeEntry, const std::function<bool()>& stopped) {
    if (FRootPath.empty() || relativeEntry.empty()) return;
    bool exact = false;
    const uint32_t folder = KnownFolder(relativeEntry, exact);
    if (!exact) return;
    std::wstring path = FData.FolderPath(FRootPath, folder);
    RelistKnown(folder, path, stopped);
}

void TCatalogTree::RelistKnown(uint32_t folder, std::wstring& path, const std::function<bool()>& stopped) {
    // Read afresh: a change of its marks may be what brought the folder here. One call per
    // relisting, not per entry.
    WIN32_FILE_ATTRIBUTE_DATA info{};
    const bool found = ::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &info) != FALSE;
    const DWORD attributes = found ? info.dwFileAttributes : INVALID_FILE_ATTRIBUTES;
    TLinkLoopGuard guard;
    guard.Seed(path, FRootPath.size());
    const std::vector<uint32_t> previous = FData.SubFolders(folder);
    const TCatalogData::TIni ini = List(folder, path, attributes, &previous, stopped, guard);
    if (found) FData.SetLastWrite(folder, TimeOf(info.ftLastWriteTime));
    // The folder's own localized name follows its desktop.ini and its marks, which may just have
    // changed: its entry in its parent's run is written again when it did.
    const uint32_t parent = FData.Parent(folder);
    if (parent == TCatalogData::NoFolder || stopped()) return;
    std::wstring match;
    if (ini != TCatalogData::TIni::Absent && HonoursDesktopIni(attributes)) {
        TDesktopIniCache unused(INVALID_FILE_ATTRIBUTES); // a folder's name is in its own desktop.ini
        path.pop_back();
        match = GetLocalizedName(path, attributes, unused);
        path += L'\\';
    }
    if (match == FData.FolderName(folder)) match.clear(); // stored as no localized name
    bool changed = false;
    std::deque<std::wstring> texts;
    std::vector<TCatalogData::TNewEntry> entries;
    std::unordered_map<std::wstring, uint32_t> subs;
    for (uint32_t sub : FData.SubFolders(parent)) subs.emplace(FData.FolderName(sub), sub);
    FData.ForEach(parent, [&](const TCatalogData::TEntry& e) {
        const std::wstring& name = texts.emplace_back(e.Name);
        TCatalogData::TNewEntry entry{name, {}, e.Folder, TCatalogData::NoFolder};
        if (e.Folder) {
            const auto sub = subs.find(name);
            if (sub != subs.end()) entry.Sub = sub->second;
        }
        const std::wstring_view oldMatch = e.Match.data() != e.Name.data() ? e.Match : std::wstring_view();
        if (entry.Sub == folder && oldMatch != std::wstring_view(match)) {
            entry.Match = match;
            changed = true;
        } else if (!oldMatch.empty()) {
            entry.Match = texts.emplace_back(oldMatch);
        }
        entries.push_back(entry);
    });
    if (changed) FData.SetRun(parent, entries);
}

bool TCatalogTree::Check(const std::function<bool()>& stopped) {
    if (FRootPath.empty()) return true;
    const size_t slots = FData.FolderSlots();
    for (uint32_t f = 0; f < slots; ++f) {
        if (stopped()) return false;
        if (!FData.Live(f)) continue;
        std::wstring path = FData.FolderPath(FRootPath, f);
        WIN32_FILE_ATTRIBUTE_DATA info{};
        const bool found = ::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &info) != FALSE;
        // A desktop.ini's contents change nothing of its folder's own: such a folder is always
        // read again (they are few: the Start menu's folders and a handful of others).
        const bool same = found && TimeOf(info.ftLastWriteTime) == FData.LastWrite(f) && !FData.Failed(f) &&
            FData.Ini(f) != TCatalogData::TIni::Present &&
            FData.Honoured(f) == HonoursDesktopIni(info.dwFileAttributes);
        if (!same) RelistKnown(f, path, stopped);
    }
    CompactIfWorth();
    return !stopped();
}

void TCatalogTree::RetryFailed(const std::function<bool()>& stopped) {
    const size_t slots = FData.FolderSlots();
    for (uint32_t f = 0; f < slots && !stopped(); ++f) {
        if (!FData.Live(f) || !FData.Failed(f)) continue;
        std::wstring path = FData.FolderPath(FRootPath, f);
        RelistKnown(f, path, stopped);
    }
}

void TCatalogTree::CompactIfWorth() {
    if (FData.MostlyUnused()) FData.Compact();
}

} // namespace qmo
