/*
 * Loads the top level of one Programs folder, the user's or the all-users one, on its own thread.
 * LoadLevel lists the folder into a local vector, naming each entry. It then adds the entries the
 * tree lacks in one Synchronize call. Execute then either starts the all-users loader, when this
 * one is the user loader, or sorts the tree and reports completion, when it is the all-users
 * loader.
 */
#include "startmenu/LoadFolderContentThr.h"

#include "startmenu/FolderContent.h"
#include "sysutil/Trace.h"

#include <vector>

namespace qmo {

// RelativePath is left empty, so `base` is the Programs folder itself.
TLoadFolderContentThr::TLoadFolderContentThr(TProgramsTree& target, bool common,
                                             std::unique_ptr<TLoadFolderContentThr>* commonLoader)
    : Common(common), FTarget(target), FCommonLoader(commonLoader) {}

TLoadFolderContentThr::~TLoadFolderContentThr() {
    Terminate();
    WaitFor();
}

void TLoadFolderContentThr::LoadLevel() {
    const std::wstring& programs = FTarget.ProgramsFolder(Common);
    // An empty Programs folder gives an empty base, which ListFolderEntries ignores, so nothing is
    // added.
    const std::wstring base = programs.empty() ? std::wstring() : programs + RelativePath;
    TDesktopIniCache cache = TDesktopIniCache::ForFolder(base);
    std::vector<TStartMenuItem> items;
    ListFolderEntries(base, [&](const WIN32_FIND_DATAW& data) {
        // Returning false stops the listing at once when the thread is told to end.
        if (Terminated()) return false;
        const bool folder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        TStartMenuItem item = MakeStartMenuItem(base, RelativePath, data.cFileName, folder);
        item.WriteTime = FileTimeValue(data.ftLastWriteTime);
        item.DisplayName = StartMenuDisplayName(item.AbsolutePath, data.dwFileAttributes, cache);
        items.push_back(std::move(item));
        return true;
    });
    if (Terminated()) return;
    (void)Synchronize([&] {
        // The user loader runs first, so an all-users entry with the same relative path as a user
        // entry is skipped.
        for (const TStartMenuItem& item : items)
            if (!FTarget.HasTopLevel(item.RelativePath)) FTarget.AddTopLevel(item);
    });
}

void TLoadFolderContentThr::Execute() {
    try {
        LoadLevel();
    } catch (...) {
        TraceCaught();
        // The run ends here; what follows still happens.
    }
    // A loader told to end neither starts the next loader nor sorts.
    if (Terminated()) return;
    if (!Common) {
        // The all-users loader is started only through this pointer. With a null pointer the chain
        // ends here, and no sort or completion report follows.
        if (FCommonLoader) *FCommonLoader = TThread::StartNew<TLoadFolderContentThr>(FTarget, true);
    } else {
        (void)Synchronize([this] {
            FTarget.SortTree();
            if (FTarget.OnTopLevelLoaded) FTarget.OnTopLevelLoaded();
        });
    }
}

} // namespace qmo
