#include "search/FolderWalk.h"

#include "search/LinkLoopGuard.h"
#include "search/SearchCatalog.h"
#include "shell/ShellCallGuard.h"
#include "shell/ShellUtils.h"
#include "startmenu/FolderContent.h"
#include "sysutil/TextUtils.h"
#include "UniqueHandle.h"

#include <windows.h>

#include <string_view>
#include <utility>

namespace qmo {

namespace {

bool IsShortcutName(std::wstring_view name) {
    if (name.size() < 4) return false;
    std::wstring_view ext = name.substr(name.size() - 4);
    return ext[0] == L'.' && (ext[1] | 0x20) == L'l' && (ext[2] | 0x20) == L'n' && (ext[3] | 0x20) == L'k';
}

std::wstring WithoutExtension(std::wstring_view text) {
    const size_t dot = text.rfind(L'.');
    return std::wstring(dot == std::wstring_view::npos ? text : text.substr(0, dot));
}

} // namespace

TFolderWalk::TFolderWalk(std::wstring searchText, TSearchSink* sink)
    : TFolderWalk(std::move(searchText), sink, SearchFoldersFromSettings(), CurrentSearchCatalog()) {}

TFolderWalk::TFolderWalk(std::wstring searchText, TSearchSink* sink, std::vector<TSearchFolder> folders,
                         std::shared_ptr<TSearchCatalog> catalog)
    : TSearchSource(std::move(searchText), sink), FFolders(std::move(folders)), FCatalog(std::move(catalog)) {}

TFolderWalk::~TFolderWalk() {
    Terminate();
    WaitFor();
}

void TFolderWalk::Execute() {
    TShellCallGuard guard;
    const auto stopped = [this] { return Terminated(); };
    std::vector<TFoundResult> batch;
    for (const TSearchFolder& folder : FFolders) {
        if (Terminated()) break;
        std::vector<std::wstring> walk;
        const bool answered = FCatalog && !folder.Path.empty() &&
            FCatalog->Answer(
                folder, SearchText(),
                [this, &folder, &batch](std::wstring_view path, std::wstring_view match, bool isFolder) {
                    const size_t dot = match.rfind(L'.');
                    batch.push_back({std::wstring(path),
                                     std::wstring(dot == std::wstring_view::npos ? match : match.substr(0, dot)),
                                     folder.Source, isFolder});
                    if (batch.size() >= 4096) {
                        AddResults(std::exchange(batch, {}));
                        batch.reserve(4096);
                    }
                },
                stopped, walk);
        if (!batch.empty()) AddResults(std::exchange(batch, {}));
        if (!answered) walk = {folder.Path};
        // The catalog's worker waits while this search lists the disk itself.
        if (FCatalog && !walk.empty()) FCatalog->WalkBegins();
        for (const std::wstring& path : walk) {
            if (Terminated()) break;
            SearchFolder(path, folder.Source, folder.WholeTree, folder.Path.size());
        }
        if (FCatalog && !walk.empty()) FCatalog->WalkEnds();
    }
}

void TFolderWalk::SearchFolder(const std::wstring& folder, TResultSource source, bool wholeTree, size_t rootLength) {
    // A relative walk of the current folder is never what an unknown folder means.
    if (folder.empty()) return;
    std::wstring buffer = folder;
    buffer.reserve(1024);
    TLinkLoopGuard guard;
    guard.Seed(buffer, rootLength && rootLength <= folder.size() ? rootLength : folder.size());
    (void)Walk(buffer, ::GetFileAttributesW(folder.c_str()), source, wholeTree, guard);
}

// `folder` is one buffer for the whole walk: each level appends its entry names and cuts them
// off again, so an entry costs no allocation unless it matches or needs its localized name.
// A subfolder of a whole-tree walk has just been listed when it is matched, so that listing tells
// whether it has a desktop.ini at all; only folders with one, marked so that it counts, are asked
// for their localized name, and shortcuts only where their folder is marked. The marks come with
// the directory entries: the rule costs no call of its own.
TFolderWalk::TIniSeen TFolderWalk::Walk(std::wstring& folder, DWORD attributes, TResultSource source, bool wholeTree,
                                        TLinkLoopGuard& guard) {
    if (Terminated()) return TIniSeen::Unknown;
    const size_t base = folder.size();
    folder += L"*.*";
    WIN32_FIND_DATAW data;
    qmo::TFindHandle find(::FindFirstFileExW(folder.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr,
                                             FIND_FIRST_EX_LARGE_FETCH));
    folder.resize(base);
    if (!find) return TIniSeen::Unknown;
    TDesktopIniCache cache(attributes);
    TIniSeen ownIni = TIniSeen::Absent;
    const std::wstring_view text = SearchText();
    do {
        if (Terminated()) return TIniSeen::Unknown;
        const std::wstring_view name(data.cFileName);
        const bool isFolder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        TIniSeen subIni = TIniSeen::Unknown;
        if (isFolder) {
            if (name == L"." || name == L"..") continue;
            if (wholeTree) {
                folder += name;
                folder += L'\\';
                if (!(data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) || !guard.LeadsBack(folder)) {
                    guard.Enter(folder.size());
                    subIni = Walk(folder, data.dwFileAttributes, source, wholeTree, guard);
                    guard.Leave();
                }
                folder.resize(base);
                if (Terminated()) return TIniSeen::Unknown;
            }
        } else if (name.size() == 11 && SameTextOrdinal(name, L"desktop.ini")) {
            ownIni = TIniSeen::Present;
        }
        const bool localized = isFolder ? subIni != TIniSeen::Absent && HonoursDesktopIni(data.dwFileAttributes)
                                        : cache.Honoured() && IsShortcutName(name);
        std::wstring localizedName;
        if (localized) {
            folder += name;
            localizedName = GetLocalizedName(folder, data.dwFileAttributes, cache);
            folder.resize(base);
        }
        const std::wstring_view match = localizedName.empty() ? name : std::wstring_view(localizedName);
        bool found = false;
        if (match.size() < MAX_PATH) {
            wchar_t lower[MAX_PATH];
            match.copy(lower, match.size());
            LowerAsciiLettersInPlace(lower, match.size());
            found = std::wstring_view(lower, match.size()).find(text) != std::wstring_view::npos;
        } else {
            std::wstring lower(match);
            LowerAsciiLettersInPlace(lower.data(), lower.size());
            found = lower.find(text) != std::wstring::npos;
        }
        if (!found) continue;
        folder += name;
        AddResult(folder, WithoutExtension(match), source, isFolder);
        folder.resize(base);
    } while (::FindNextFileW(find.Get(), &data));
    return ownIni;
}

} // namespace qmo
