// What the All Programs tree listed, kept between openings of the menu: the rows of every level
// that was loaded, in their order, and whether the two Programs folders may have changed since.
// A menu that opens while nothing changed fills its tree from here without listing a folder;
// any change below either folder (a program added, removed or renamed, a desktop.ini edited)
// makes the next opening list the folders again.
//
// Changes are seen through change notifications on both folders (whole trees), polled when asked:
// no thread, and the disk is not touched while nothing changed. A folder that does not exist is
// checked for at each poll and watched once it appears. Not every system reports changes deep in
// a tree (Wine reports those of the top level only), so a kept folder whose rows were listed is
// also checked against its folders' last-write times when it is given back; a changed one comes
// back unlisted and is listed again when opened. One model per process (the menu's), or
// one of a test's own. User-interface thread only.
#pragma once

#include "startmenu/StartMenuItem.h"
#include "ui/VirtualDrawTree.h"
#include "UniqueHandle.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qmo {

class TProgramsModel {
public:
    // Both folders end with a backslash; an empty one is neither listed nor watched.
    TProgramsModel(std::wstring userProgramsFolder, std::wstring commonProgramsFolder);
    TProgramsModel(const TProgramsModel&) = delete;
    TProgramsModel& operator=(const TProgramsModel&) = delete;

    // The menu's model, for the user's and the all-users Programs folders; made at the first call.
    static TProgramsModel& Instance();
    // The user's or the all-users Programs folder as the system names it now; empty when unknown.
    static std::wstring SystemProgramsFolder(bool common);

    // Lists and watches these folders from now on; when either differs from the last ones, what
    // was kept is forgotten.
    void UseFolders(std::wstring userProgramsFolder, std::wstring commonProgramsFolder);

    [[nodiscard]] const std::wstring& ProgramsFolder(bool common) const noexcept {
        return common ? FUserOrCommon[1] : FUserOrCommon[0];
    }

    // Counts the changes seen so far (polling the notifications): a load that starts at one value
    // and is kept at the same value saw a folder that had not changed meanwhile.
    uint64_t Generation();
    // Whether Restore would fill a tree: something was kept and nothing changed since.
    [[nodiscard]] bool Current();

    // Keeps the tree's rows (every loaded level), when nothing changed since `generation`.
    void Keep(TVirtualDrawTree& tree, uint64_t generation);
    // Fills an empty tree with the kept rows, folders collapsed; false when there is nothing
    // current to fill it with.
    bool Restore(TVirtualDrawTree& tree);
    // Forgets the kept rows (the next opening lists the folders).
    void Forget();

private:
    struct TNode {
        TStartMenuItem Item;
        uint64_t FolderStamp = 0; // a listed folder: its two folders' last-write times
        std::vector<TNode> Children;
    };
    void Watch(int which);
    uint64_t FolderStamp(const std::wstring& relativePath) const;
    void CopyLevel(PVirtualNode first, std::vector<TNode>& into) const;
    void FillLevel(TVirtualDrawTree& tree, PVirtualNode parent, const std::vector<TNode>& from) const;

    std::wstring FUserOrCommon[2];
    qmo::TFindChangeHandle FWatch[2];
    uint64_t FGeneration = 1;
    uint64_t FKeptGeneration = 0; // 0: nothing kept
    std::vector<TNode> FRows;
};

} // namespace qmo
