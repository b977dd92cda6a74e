#include "startmenu/LoadFolderContentThr.h"

#include "startmenu/FolderContent.h"
#include "startmenu/IconThread.h"
#include "sysutil/Trace.h"

TLoadFolderContentThr::TLoadFolderContentThr(TProgramsTree& target, bool common,
                                             std::unique_ptr<TLoadFolderContentThr>* commonLoader)
    : Common(common), FTarget(target), FCommonLoader(commonLoader) {}

TLoadFolderContentThr::~TLoadFolderContentThr() {
    Terminate();
    WaitFor();
}

void TLoadFolderContentThr::LoadLevel() {
    const std::wstring& programs = FTarget.ProgramsFolder(Common);
    const std::wstring base = programs.empty() ? std::wstring() : programs + RelativePath;
    TDesktopIniCache cache;
    ListFolderEntries(base, [&](const WIN32_FIND_DATAW& data) {
        if (Terminated()) return false;
        bool folder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        FItem = MakeStartMenuItem(base, RelativePath, data.cFileName, folder);
        bool listed = true;
        if (!Synchronize([&] { listed = FTarget.HasTopLevel(FItem.RelativePath); })) return false;
        if (listed) return true;
        FItem.DisplayName = StartMenuDisplayName(FItem.AbsolutePath, folder, cache);
        FItem.IconIndex = 0;
        PVirtualNode node = nullptr;
        if (!Synchronize([&] { node = FTarget.AddTopLevel(FItem); })) return false;
        if (FTarget.IconLoader) FTarget.IconLoader->RequestIcon(FItem.AbsolutePath, FItem.ItemType, node);
        return true;
    });
}

void TLoadFolderContentThr::Execute() {
    try {
        LoadLevel();
    } catch (...) {
        TraceCaught(L"TLoadFolderContentThr.Execute");
        // The run ends here; what follows still happens.
    }
    if (Terminated()) return;
    if (!Common) {
        if (FCommonLoader) *FCommonLoader = TThread::StartNew<TLoadFolderContentThr>(FTarget, true);
    } else {
        (void)Synchronize([this] { FTarget.SortTree(); });
    }
}
