/*
 * Tracks the way down from a search folder as a list of prefix lengths of the walk's path buffer
 * and answers whether a link's target is one of those folders. Seed builds the levels from an
 * existing path, and Enter and Leave push and pop one level per folder entered. LeadsBack compares
 * volume serial and file index, reading each level's identity only when first needed.
 */
#include "search/LinkLoopGuard.h"

#include "UniqueHandle.h"

#include <windows.h>

namespace qmo {

namespace {

// The folder's identity on its volume, its links followed; false when it cannot be opened.
bool FolderIdentity(const std::wstring& path, uint64_t& volume, uint64_t& index) {
    // FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFileW open a folder; without
    // FILE_FLAG_OPEN_REPARSE_POINT the link is followed to its target.
    qmo::TKernelHandle folder(::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    BY_HANDLE_FILE_INFORMATION info;
    if (!folder || !::GetFileInformationByHandle(folder.Get(), &info)) return false;
    volume = info.dwVolumeSerialNumber;
    index = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return true;
}

} // namespace

void TLinkLoopGuard::Seed(const std::wstring& path, size_t rootLength) {
    FLevels.clear();
    // A length of 0 (or one past the path) leaves no levels, so only an unopenable link counts as
    // leading back. Example: "C:\A\B\" with root 3 gives levels 3, 5 and 7.
    if (rootLength == 0 || rootLength > path.size()) return;
    FLevels.push_back({rootLength});
    for (size_t i = rootLength; i < path.size(); ++i)
        if (path[i] == L'\\') FLevels.push_back({i + 1});
}

void TLinkLoopGuard::Enter(size_t length) { FLevels.push_back({length}); }

void TLinkLoopGuard::Leave() {
    if (!FLevels.empty()) FLevels.pop_back();
}

bool TLinkLoopGuard::LeadsBack(const std::wstring& path) {
    uint64_t volume = 0, index = 0;
    // A link whose target cannot be opened is treated as leading back and is not entered.
    if (!FolderIdentity(path, volume, index)) return true;
    for (TLevel& level : FLevels) {
        // Levels grow in length, so the first one longer than the path ends the scan.
        if (level.Length > path.size()) break;
        if (!level.Known) {
            level.Known = FolderIdentity(path.substr(0, level.Length), level.Volume, level.Index);
            // An unreadable level stays unknown and is tried again on the next call.
            if (!level.Known) continue;
        }
        if (level.Volume == volume && level.Index == index) return true;
    }
    return false;
}

} // namespace qmo
