// The recent programs view: the most started programs, one row each with the program's large
// icon and its name. The form itself is never shown; the start-menu window moves its tree
// `MRUVirtualTree` into its left panel while the recent programs are on display and gives it
// back (SetParentWindow(form's Handle())) when it shows the All Programs tree.
//
// One per start-menu window, created with it (CreateHandle) and freed with it; the window must
// free the view, which takes its tree back, before the panel that may hold the tree is
// destroyed. The recent-programs list is the window's and outlives the view. UI thread only.
#pragma once

#include "settings/MRUList.h"
#include "ui/Form.h"
#include "ui/VirtualDrawTree.h"
#include "UniqueHandle.h"

#include <commctrl.h>

#include <cstdint>
#include <functional>
#include <string>

struct TMRUMenuItem {
    int32_t IconIndex = 0; // in the icon cache's large list, once drawn
    uint64_t WriteTime = 0; // the file's last-write time, which keys its icon
    std::wstring Caption;
    std::wstring Path;
};

class TMRUForm : public TForm {
public:
    explicit TMRUForm(TMRUList* list);
    ~TMRUForm() override;

    static constexpr int MaxRows = 11;

    TVirtualDrawTree MRUVirtualTree;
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

protected:
    void CreateParams(TCreateParams& params) override;

private:
    void FormCreate() override;
    void FormDestroy() override;
    void MRUVirtualTreeDrawNode(const TVTPaintInfo& info);
    void MRUVirtualTreeFreeNode(PVirtualNode node);
    void MRUVirtualTreeGetPopupMenu(PVirtualNode node, POINT screenPos, bool& askParent);
    void MRUVirtualTreeKeyAction(WORD& key, TShiftState shift, bool& doDefault);
    void MRUVirtualTreeNodeClick(PVirtualNode node);

    TMRUList* FList;
    int FIconSubscription = 0;
};
