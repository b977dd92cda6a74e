/*
 * Keeps the All Programs rows between menu openings and decides whether they still hold.
 * Generation polls one change notification per Programs folder and raises a counter on any change.
 * Keep stores a copy of the tree only if the counter did not move since the load began, and
 * Restore rebuilds a tree only while the counter still equals the kept value. Each listed folder
 * also carries a stamp of last-write times that is checked again when it is given back.
 */
#include "startmenu/ProgramsModel.h"

#include "shell/SystemPaths.h"

#include <knownfolders.h>
#include <shlobj.h>

namespace qmo {

namespace {

// Name changes catch added, removed and renamed entries. Attribute changes catch the read-only or
// system marks that decide whether a desktop.ini counts, and last-write changes catch edits such
// as to a desktop.ini.
constexpr DWORD kWatchedChanges = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME |
    FILE_NOTIFY_CHANGE_ATTRIBUTES | FILE_NOTIFY_CHANGE_LAST_WRITE;

std::wstring KnownFolderText(REFKNOWNFOLDERID id) {
    qmo::TCoTaskMem<wchar_t> path;
    // A failure gives an empty folder, which the model neither lists nor watches.
    if (FAILED(::SHGetKnownFolderPath(id, 0, nullptr, path.Put())) || !path) return {};
    return FinishFolderText(path.Get());
}

} // namespace

TProgramsModel::TProgramsModel(std::wstring userProgramsFolder, std::wstring commonProgramsFolder)
    : FUserOrCommon{std::move(userProgramsFolder), std::move(commonProgramsFolder)} {
    Watch(0);
    Watch(1);
}

TProgramsModel& TProgramsModel::Instance() {
    // Lives as long as the process: the menu's rows are kept between its windows.
    static auto* model = new TProgramsModel(SystemProgramsFolder(false), SystemProgramsFolder(true));
    return *model;
}

std::wstring TProgramsModel::SystemProgramsFolder(bool common) {
    return KnownFolderText(common ? FOLDERID_CommonPrograms : FOLDERID_Programs);
}

void TProgramsModel::UseFolders(std::wstring userProgramsFolder, std::wstring commonProgramsFolder) {
    if (FUserOrCommon[0] == userProgramsFolder && FUserOrCommon[1] == commonProgramsFolder) return;
    FUserOrCommon[0] = std::move(userProgramsFolder);
    FUserOrCommon[1] = std::move(commonProgramsFolder);
    for (int which = 0; which < 2; ++which) {
        // The handle is reset first because Watch leaves it alone for an empty folder; without
        // this, an emptied folder would still be watched at its old path.
        FWatch[which].Reset();
        Watch(which);
    }
    // A load that began with the old folders is not kept.
    ++FGeneration;
    Forget();
}

void TProgramsModel::Watch(int which) {
    const std::wstring& folder = FUserOrCommon[which];
    if (folder.empty()) return;
    // TRUE watches the whole tree below the folder, not just its top level.
    FWatch[which].Reset(::FindFirstChangeNotificationW(folder.c_str(), TRUE, kWatchedChanges));
}

uint64_t TProgramsModel::Generation() {
    for (int which = 0; which < 2; ++which) {
        if (FUserOrCommon[which].empty()) continue;
        if (!FWatch[which]) {
            // Not there (or not watchable) when last looked at: listed as empty until it is.
            Watch(which);
            // A folder that can now be watched, or that exists though it cannot be watched, counts
            // as a change. In the second case every poll counts one, so nothing kept stays
            // current.
            if (FWatch[which]) ++FGeneration;
            else if (::GetFileAttributesW(FUserOrCommon[which].c_str()) != INVALID_FILE_ATTRIBUTES) ++FGeneration;
            continue;
        }
        // A zero timeout only polls, and several changes since the last poll raise the counter
        // just once.
        if (::WaitForSingleObject(FWatch[which].Get(), 0) != WAIT_OBJECT_0) continue;
        ++FGeneration;
        // A folder that went away ends its notifications: watch again once it is back.
        if (!::FindNextChangeNotification(FWatch[which].Get())) FWatch[which].Reset();
    }
    return FGeneration;
}

// FGeneration starts at 1 and only grows, so a kept generation is never 0, and 0 can mean nothing
// kept.
bool TProgramsModel::Current() { return FKeptGeneration != 0 && FKeptGeneration == Generation(); }

void TProgramsModel::Keep(TVirtualDrawTree& tree, uint64_t generation) {
    // Polling here too means a change that arrived during the load drops the copy rather than
    // keeping outdated rows.
    if (generation != Generation()) return;
    std::vector<TNode> rows;
    CopyLevel(tree.GetFirst(), rows);
    FRows = std::move(rows);
    FKeptGeneration = generation;
}

bool TProgramsModel::Restore(TVirtualDrawTree& tree) {
    if (!Current()) return false;
    FillLevel(tree, nullptr, FRows);
    return true;
}

void TProgramsModel::Forget() {
    FRows.clear();
    FKeptGeneration = 0;
}

uint64_t TProgramsModel::FolderStamp(const std::wstring& relativePath) const {
    uint64_t stamp = 0;
    for (const std::wstring& programs : FUserOrCommon) {
        WIN32_FILE_ATTRIBUTE_DATA data{};
        if (programs.empty() ||
            !::GetFileAttributesExW((programs + relativePath).c_str(), GetFileExInfoStandard, &data))
            continue;
        // Both folders' times fold into one value. With user time a and all-users time b, the
        // stamp is a*31 + b; with only one folder present it is that folder's time, and with
        // neither it is 0. Unsigned wrap-around only changes the value, which is just compared.
        stamp = stamp * 31 + FileTimeValue(data.ftLastWriteTime);
    }
    return stamp;
}

void TProgramsModel::CopyLevel(PVirtualNode first, std::vector<TNode>& into) const {
    for (PVirtualNode node = first; node; node = TVirtualDrawTree::NextSibling(node)) {
        const auto* item = TVirtualDrawTree::GetNodeData<TStartMenuItem>(node);
        if (!item) continue;
        TNode copy{*item, 0, {}};
        // Only loaded folders carry a stamp and children; an unloaded folder is copied as its bare
        // row and stays unloaded.
        if (item->ItemType == TItemType::Folder && item->ItemState == TItemState::Valid) {
            copy.FolderStamp = FolderStamp(item->RelativePath);
            CopyLevel(TVirtualDrawTree::FirstChild(node), copy.Children);
        }
        into.push_back(std::move(copy));
    }
}

void TProgramsModel::FillLevel(TVirtualDrawTree& tree, PVirtualNode parent, const std::vector<TNode>& from) const {
    for (const TNode& row : from) {
        const bool listed = row.Item.ItemType == TItemType::Folder && row.Item.ItemState == TItemState::Valid;
        // A folder whose stamp no longer matches comes back as an Invalid row without children, so
        // LoadChildren lists it afresh the next time it is opened.
        if (listed && FolderStamp(row.Item.RelativePath) != row.FolderStamp) {
            TStartMenuItem unlisted = row.Item;
            unlisted.ItemState = TItemState::Invalid;
            tree.AddChild(parent, unlisted);
            continue;
        }
        PVirtualNode node = tree.AddChild(parent, row.Item);
        FillLevel(tree, node, row.Children);
    }
}

} // namespace qmo
