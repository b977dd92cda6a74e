// The recent-programs list: the most started programs, one row each with the program's large
// icon and its name, as a child control of the start menu's left panel, shown while the recent
// programs are on display and hidden while All Programs is.
//
// One per start-menu window, made with it and freed with it; its window is a child of the window
// it was created in and goes with this object. The recent-programs file it shows is the start-menu
// window's and outlives it. UI thread only.
#pragma once

#include "settings/MRUList.h"
#include "ui/VirtualDrawTree.h"
#include "UniqueHandle.h"

#include <commctrl.h>

#include <cstdint>
#include <functional>
#include <string>

namespace qmo {

struct TMRUMenuItem {
    int32_t IconIndex = 0; // in the icon cache's large list, once drawn
    uint64_t WriteTime = 0; // the file's last-write time, which keys its icon
    std::wstring Caption;
    std::wstring Path;
};

class TRecentProgramsList {
public:
    explicit TRecentProgramsList(TMRUList* list);
    ~TRecentProgramsList();
    TRecentProgramsList(const TRecentProgramsList&) = delete;
    TRecentProgramsList& operator=(const TRecentProgramsList&) = delete;

    static constexpr int MaxRows = 11;

    // Makes the list's window, hidden, in `parent`; false when it could not be made.
    [[nodiscard]] bool Create(HWND parent, int x, int y, int width, int height);

    TVirtualDrawTree Tree;
    // A stand-in for the shell context menu of a file (owner window, screen point), for tests;
    // while unset, a right click shows the shell's own menu.
    std::function<void(const std::wstring& path, HWND owner, POINT screenPos)> ShowContextMenu;

    // Rebuilds the rows from the first entries of the list, leaving out files that are gone. The
    // rows' names are kept between openings while their folders' desktop.ini files, and the
    // read-only or system marks that let them count, stay as they were; their icons come from
    // the icon cache.
    void Fill();
    // Counts one launch of the row's program and starts it through the shell.
    void ActivateRow(PVirtualNode node);

private:
    void DrawNode(const TVTPaintInfo& info);
    void GetPopupMenu(PVirtualNode node, POINT screenPos, bool& askParent);

    TMRUList* FList;
    int FIconSubscription = 0;
};

} // namespace qmo
