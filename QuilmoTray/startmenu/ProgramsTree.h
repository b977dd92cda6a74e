// The All Programs tree's contents: fills NavigationVirtualTree from the user's and the
// all-users Programs folders (the top level through the background loaders, lower levels when a
// folder is first opened), keeps the merge of the two folders and the row order, and draws rows.
//
// The start-menu window owns one next to its tree and icon loader and frees it after stopping
// the loaders. User-interface thread only, except where a method says otherwise.
#pragma once

#include "startmenu/StartMenuItem.h"
#include "ui/VirtualDrawTree.h"

#include <commctrl.h>

#include <functional>
#include <string>
#include <unordered_set>

namespace qmo {

class TMRUList;

class TProgramsTree {
public:
    ~TProgramsTree();
    // Both folders end with a backslash; an empty folder lists nothing.
    TProgramsTree(TVirtualDrawTree& tree, std::wstring userProgramsFolder, std::wstring commonProgramsFolder);

    [[nodiscard]] TVirtualDrawTree& Tree() noexcept { return FTree; }
    [[nodiscard]] const std::wstring& ProgramsFolder(bool common) const noexcept {
        return common ? FCommonProgramsFolder : FUserProgramsFolder;
    }
    // Called when the loaders have listed and sorted the whole top level.
    std::function<void()> OnTopLevelLoaded;

    // Top level, for the loaders' hand-overs: whether a row with this relative path (any case)
    // is listed; adding a row copies the record in.
    [[nodiscard]] bool HasTopLevel(const std::wstring& relativePath) const;
    PVirtualNode AddTopLevel(const TStartMenuItem& item);
    // Takes the tree's top-level rows as listed (after they were filled from kept rows).
    void IndexTopLevel();

    // Lists the folder `relativePath` of one Programs folder under `parent` (null: the top
    // level), adding the entries it does not have yet; then marks `parent` loaded and sorts the
    // tree. Shows the hourglass meanwhile.
    void LoadFolderLevel(const std::wstring& relativePath, bool common, PVirtualNode parent);
    // Loads a folder row's children once (the user's entries, then the all-users ones).
    void LoadChildren(PVirtualNode node);
    // Files first, then folders, each by display name in the shell's logical order; stable.
    void SortTree();

    // What the window lends for clicks: the recent-programs list that counts launches, closing
    // the menu, and a stand-in for the shell context menu of a path (unset: the shell's own menu).
    TMRUList* MRUList = nullptr;
    std::function<void()> CloseMenu;
    std::function<void(const std::wstring& path, HWND owner, POINT screenPos)> ShowContextMenu;

    // Sets the tree's events: drawing (icons from the icon cache, the tree repainted as they
    // arrive), Enter/Escape/Right, clicks, the hand cursor over file rows, the context menu and
    // the diagnostic hint.
    void BindTreeEvents();
    // A folder row loads and toggles; a file row is counted, the menu closes, the file starts.
    void ActivateItem(PVirtualNode node);

    // Draws a row: its small icon, then its name.
    void DrawNode(const TVTPaintInfo& info) const;
    // The diagnostic hint of a row.
    static void GetHintSize(RECT& rect);
    static void DrawHint(HDC dc, PVirtualNode node, const RECT& rect);

private:
    TVirtualDrawTree& FTree;
    std::wstring FUserProgramsFolder, FCommonProgramsFolder;
    // The lower-case relative paths of the top-level rows, so that merging the second folder
    // does not search all rows for every entry.
    std::unordered_set<std::wstring> FTopLevel;
    int FIconSubscription = 0;
};

} // namespace qmo
