/*
 * Lists a Start menu folder and names its entries. ListFolderEntries filters the directory entries
 * and hands each one to a callback. The callback typically builds a record with MakeStartMenuItem
 * and names it with StartMenuDisplayName. StartMenuDisplayName asks GetLocalizedName for a
 * desktop.ini name and falls back on the bare file name. One TDesktopIniCache per listed folder
 * carries the folder's honoured flag and, once found, the path of its desktop.ini, so every file
 * of the folder reuses them.
 */
#include "startmenu/FolderContent.h"

#include "shell/ShellUtils.h"
#include "sysutil/Trace.h"
#include "UniqueHandle.h"

namespace qmo {

namespace {

// GetPrivateProfileStringW returns size - 1 when it had to truncate, so got + 1 < size means the
// whole value fitted. The buffer grows 512, 2048, 8192, 32768. At 32768 or more, whatever was read
// is kept. A missing key returns the empty default, so got is 0 and the result is empty.
std::wstring ReadIniValue(const std::wstring& file, const wchar_t* section, const std::wstring& key) {
    std::wstring buffer(512, L'\0');
    for (;;) {
        DWORD got = ::GetPrivateProfileStringW(section, key.c_str(), L"", buffer.data(),
                                               static_cast<DWORD>(buffer.size()), file.c_str());
        if (got + 1 < buffer.size() || buffer.size() >= 32768) {
            buffer.resize(got);
            return buffer;
        }
        buffer.resize(buffer.size() * 4);
    }
}

// A value starting with '@' is an indirect "@module,-id" string and is looked up. Any other value
// is the name itself.
std::wstring ResolveValue(const std::wstring& value) {
    if (!value.empty() && value[0] == L'@') return LoadIndirectString(value);
    return value;
}

// Only files count. A directory named desktop.ini, or an unreadable path, returns false.
bool FileExists(const std::wstring& path) {
    DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Up to and including the last backslash or colon.
size_t NameStart(const std::wstring& path) {
    // "C:\a\b.lnk" gives 5 and "C:b" gives 2. A text with neither character gives 0.
    size_t pos = path.find_last_of(L"\\:");
    return pos == std::wstring::npos ? 0 : pos + 1;
}

} // namespace

// `base` is used as a prefix of "*.*", so it must end in a backslash. The first entry found by
// FindFirstFileExW is checked and handed on before any FindNextFileW call.
void ListFolderEntries(const std::wstring& base, const std::function<bool(const WIN32_FIND_DATAW&)>& onEntry) {
    if (base.empty()) return;
    WIN32_FIND_DATAW data{};
    qmo::TFindHandle find(::FindFirstFileExW((base + L"*.*").c_str(), FindExInfoBasic, &data, FindExSearchNameMatch,
                                             nullptr, FIND_FIRST_EX_LARGE_FETCH));
    if (!find) return;
    do {
        if (data.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) continue;
        if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
            (lstrcmpW(data.cFileName, L".") == 0 || lstrcmpW(data.cFileName, L"..") == 0))
            continue;
        if (!onEntry(data)) return;
    } while (::FindNextFileW(find.Get(), &data));
}

// Folders start as TItemState::Invalid, files as Valid. A folder's relative path gets a trailing
// backslash: relative "" and name "Tools" give "Tools\".
TStartMenuItem MakeStartMenuItem(const std::wstring& base, const std::wstring& relative, const std::wstring& name,
                                 bool folder) {
    TStartMenuItem item;
    item.ItemType = folder ? TItemType::Folder : TItemType::File;
    item.ItemState = folder ? TItemState::Invalid : TItemState::Valid;
    item.IconIndex = 0;
    item.AbsolutePath = base + name;
    item.RelativePath = relative + name;
    if (folder) item.RelativePath += L'\\';
    return item;
}

// The full stop is searched only in the name part. So "C:\a.b\c" gives "c", and a name without a
// full stop is returned whole.
std::wstring NameWithoutExtension(const std::wstring& path) {
    size_t start = path.find_last_of(L'\\');
    start = start == std::wstring::npos ? 0 : start + 1;
    std::wstring name = path.substr(start);
    size_t dot = name.find_last_of(L'.');
    return dot == std::wstring::npos ? name : name.substr(0, dot);
}

// The honoured flag is computed once here, not per entry.
TDesktopIniCache::TDesktopIniCache(DWORD folderAttributes) noexcept : FHonoured(HonoursDesktopIni(folderAttributes)) {}

TDesktopIniCache TDesktopIniCache::ForFolder(const std::wstring& folder) {
    // An empty folder is passed on as INVALID_FILE_ATTRIBUTES, without a call.
    return TDesktopIniCache(folder.empty() ? INVALID_FILE_ATTRIBUTES : ::GetFileAttributesW(folder.c_str()));
}

// A folder reads its own desktop.ini and never touches the cache. A file uses its folder's
// desktop.ini, located once and kept in the cache. While that file is missing the cache stays
// empty, so each later file checks for it again. Every failure, including an exception, gives an
// empty text.
std::wstring GetLocalizedName(const std::wstring& path, DWORD attributes, TDesktopIniCache& cache) {
    try {
        std::wstring value;
        if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
            if (!HonoursDesktopIni(attributes)) return {};
            std::wstring ini = path;
            // Appends a backslash only when the path lacks one, so the desktop.ini path has
            // exactly one separator.
            if (ini.empty() || ini.back() != L'\\') ini += L'\\';
            ini += L"desktop.ini";
            if (!FileExists(ini)) return {};
            value = ReadIniValue(ini, L".ShellClassInfo", L"LocalizedResourceName");
        } else {
            if (!cache.Honoured()) return {};
            size_t nameStart = NameStart(path);
            if (cache.Empty()) {
                std::wstring ini = path.substr(0, nameStart) + L"desktop.ini";
                if (!FileExists(ini)) return {};
                cache.Set(std::move(ini));
            }
            value = ReadIniValue(cache.File(), L"LocalizedFileNames", path.substr(nameStart));
        }
        return ResolveValue(value);
    } catch (...) {
        TraceCaught();
        return {};
    }
}

// A new cache per call: the folder's attributes and its desktop.ini are looked up again on every
// call.
std::wstring GetLocalizedFileName(const std::wstring& path) {
    TDesktopIniCache fresh = TDesktopIniCache::ForFolder(path.substr(0, NameStart(path)));
    return GetLocalizedName(path, FILE_ATTRIBUTE_NORMAL, fresh);
}

std::wstring StartMenuDisplayName(const std::wstring& path, DWORD attributes, TDesktopIniCache& cache) {
    std::wstring name = GetLocalizedName(path, attributes, cache);
    return name.empty() ? NameWithoutExtension(path) : name;
}

} // namespace qmo
