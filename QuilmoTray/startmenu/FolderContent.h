// Listing a Start menu folder and naming its entries: which entries are listed, how a directory
// entry becomes a TStartMenuItem, and the localized names that desktop.ini files give.
//
// Functions only; any thread may call them (the loaders call them on their own threads). None
// of them throws out of a desktop.ini problem: a name that cannot be read is simply empty.
#pragma once

#include "startmenu/StartMenuItem.h"

#include <windows.h>

#include <concepts>
#include <functional>
#include <string>

namespace qmo {

// Calls onEntry for every listed entry of `base` (ending with a backslash): not hidden, not
// system, not "." or "..". Stops early when onEntry returns false. Nothing when the folder
// cannot be read.
void ListFolderEntries(const std::wstring& base, const std::function<bool(const WIN32_FIND_DATAW&)>& onEntry);

// The record for entry `name` of `base` at the relative path `relative` (empty or ending with a
// backslash); DisplayName stays empty, IconIndex 0.
TStartMenuItem MakeStartMenuItem(const std::wstring& base, const std::wstring& relative, const std::wstring& name,
                                 bool folder);

// The text after the last backslash up to its last full stop ("Tools 1.5" gives "Tools 1").
std::wstring NameWithoutExtension(const std::wstring& path);

// The desktop.ini of the folder being listed, found once per listing, and whether the folder's
// attributes let it name the folder's files (HonoursDesktopIni).
class TDesktopIniCache {
public:
    // `folderAttributes`: the listed folder's own, as the listing of its parent gave them.
    explicit TDesktopIniCache(DWORD folderAttributes) noexcept;
    // For a folder whose parent is not being listed: its attributes read once.
    [[nodiscard]] static TDesktopIniCache ForFolder(const std::wstring& folder);

    [[nodiscard]] bool Honoured() const noexcept { return FHonoured; }
    [[nodiscard]] bool Empty() const noexcept { return FFile.empty(); }
    [[nodiscard]] const std::wstring& File() const noexcept { return FFile; }
    void Set(std::wstring file) { FFile = std::move(file); }

private:
    bool FHonoured;
    std::wstring FFile;
};

// The localized name of a Start menu entry, or empty: a folder's from its own desktop.ini
// (".ShellClassInfo", "LocalizedResourceName"), a file's from its folder's desktop.ini
// ("LocalizedFileNames", keyed by the file name), indirect "@module,-id" values resolved.
// `attributes` are the entry's own, as the listing gave them (FILE_ATTRIBUTE_DIRECTORY tells a
// folder): a folder's desktop.ini counts only when they mark it read-only or system, a file's
// folder's only when the cache's folder is so marked. Listings only ever read attributes from
// their directory entries, so the rule costs no call per entry.
std::wstring GetLocalizedName(const std::wstring& path, DWORD attributes, TDesktopIniCache& cache);
// A flag is no attribute set: "true" would read as read-only.
std::wstring GetLocalizedName(const std::wstring& path, std::same_as<bool> auto folder,
                              TDesktopIniCache& cache) = delete;

// The file rule of the recent programs: its folder's desktop.ini opened anew, "LocalizedFileNames"
// only, the folder's attributes read for it.
std::wstring GetLocalizedFileName(const std::wstring& path);

// DisplayName as the tree shows it: the localized name, else the name without its extension.
std::wstring StartMenuDisplayName(const std::wstring& path, DWORD attributes, TDesktopIniCache& cache);
std::wstring StartMenuDisplayName(const std::wstring& path, std::same_as<bool> auto folder,
                                  TDesktopIniCache& cache) = delete;

} // namespace qmo
