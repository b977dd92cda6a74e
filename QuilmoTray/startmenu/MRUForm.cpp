/*
 * Shows the recently used files as a list of large-icon rows and opens or offers a context menu
 * for a row. FormCreate gets the shell's large image list and sets up the tree. Fill rebuilds the
 * rows from FList. Click and Enter go through ActivateRow, which records the use in FList and
 * opens the file on a thread.
 */
#include "startmenu/MRUForm.h"

#include "shell/ShellContextMenu.h"
#include "shell/ShellExecute.h"
#include "shell/SystemPaths.h"
#include "startmenu/FolderContent.h"
#include "sysutil/SystemInfo.h"

#include <commoncontrols.h>
#include <shellapi.h>

TMRUForm::TMRUForm(TMRUList* list) : TForm(L"TMRUForm"), FList(list) { SetCaption(L"MRUForm"); }

TMRUForm::~TMRUForm() { DestroyHandle(); }

void TMRUForm::FormCreate() {
    // The image list is fetched as IImageList and used as an HIMAGELIST. If the call fails, no
    // icons are drawn.
    if (SUCCEEDED(ShellGetImageList(SHIL_LARGE, IID_IImageList, FLargeImageList.PutVoid())))
        LargeImages = reinterpret_cast<HIMAGELIST>(FLargeImageList.Get());

    TVirtualDrawTree& tree = MRUVirtualTree;
    tree.SetScrollBars(ssNone);
    tree.ShowHint = false;
    // Scaled like the rest of the menu: at 144 dpi the shell's large icons are 48 pixels.
    tree.SetDefaultNodeHeight(ScaleY(38));
    tree.SetFont(L"Segoe UI Semibold", ScaleY(11));
    tree.OnDrawNode = [this](const TVTPaintInfo& info) { MRUVirtualTreeDrawNode(info); };
    tree.OnFreeNode = [this](PVirtualNode node) { MRUVirtualTreeFreeNode(node); };
    tree.OnGetPopupMenu = [this](PVirtualNode node, POINT pt, bool& askParent, TPopupMenu*&) {
        MRUVirtualTreeGetPopupMenu(node, pt, askParent);
    };
    tree.OnKeyAction = [this](WORD& key, TShiftState shift, bool& doDefault) {
        MRUVirtualTreeKeyAction(key, shift, doDefault);
    };
    tree.OnNodeClick = [this](PVirtualNode node, POINT) { MRUVirtualTreeNodeClick(node); };
    (void)tree.CreateIn(Handle(), 0, 0, ScaleX(252), ScaleY(421));
}

// Re-parents the tree to this form before the form is destroyed.
void TMRUForm::FormDestroy() {
    // Back home, so that the tree goes with the form whoever held it last.
    if (MRUVirtualTree.HandleAllocated()) MRUVirtualTree.SetParentWindow(Handle());
}

// Takes at most MaxRows entries of FList, then skips the empty, missing and directory paths among
// them. So fewer than MaxRows rows can show even when the list is longer.
void TMRUForm::Fill() {
    MRUVirtualTree.Clear();
    if (!FList) return;
    const int count = std::min(FList->Count(), MaxRows);
    for (int i = 0; i < count; ++i) {
        std::wstring path = FList->PathAt(i);
        DWORD attributes = ::GetFileAttributesW(path.c_str());
        if (path.empty() || attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
        TMRUMenuItem item;
        SHFILEINFOW info{};
        // SHGFI_SYSICONINDEX without SHGFI_SMALLICON returns the system index, which is drawn from
        // LargeImages. A failure gives index 0.
        item.IconIndex = ShellGetFileInfo(path.c_str(), 0, &info, sizeof(info), SHGFI_SYSICONINDEX) ? info.iIcon : 0;
        item.Caption = GetLocalizedFileName(path);
        if (item.Caption.empty()) item.Caption = NameWithoutExtension(path);
        item.Path = std::move(path);
        MRUVirtualTree.AddChild(nullptr, std::move(item));
    }
}

void TMRUForm::ActivateRow(PVirtualNode node) {
    const auto* item = TVirtualDrawTree::GetNodeData<TMRUMenuItem>(node);
    if (!item) return;
    // The path is copied out of the row data before FList->Add and the launch run.
    const std::wstring path = item->Path;
    if (FList) FList->Add(path);
    (void)ShellExecuteInThread(nullptr, nullptr, path.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

void TMRUForm::MRUVirtualTreeDrawNode(const TVTPaintInfo& info) {
    const auto* item = TVirtualDrawTree::GetNodeData<TMRUMenuItem>(info.Node);
    if (!item) return;
    RECT r = info.ContentRect;
    if (LargeImages)
        ::ImageList_Draw(LargeImages, item->IconIndex, info.Canvas, r.left + ScaleX(2), ScaleY(3), ILD_TRANSPARENT);
    r.left += ScaleX(40);
    ::DrawTextW(info.Canvas, item->Caption.c_str(), -1, &r, DT_END_ELLIPSIS | DT_NOPREFIX | DT_SINGLELINE | DT_VCENTER);
}

void TMRUForm::MRUVirtualTreeFreeNode(PVirtualNode) {
    // The record is a value inside the row and goes with it.
}

void TMRUForm::MRUVirtualTreeGetPopupMenu(PVirtualNode node, POINT screenPos, bool& askParent) {
    const auto* item = TVirtualDrawTree::GetNodeData<TMRUMenuItem>(node);
    if (!item) return;
    // Setting askParent to false keeps the tree from asking its parent for a menu. The
    // ShowContextMenu callback, when set, replaces the shell's own menu.
    askParent = false;
    if (ShowContextMenu) ShowContextMenu(item->Path, MRUVirtualTree.Handle(), screenPos);
    else (void)ShowShellContextMenuAt(MRUVirtualTree.Handle(), item->Path, screenPos);
}

void TMRUForm::MRUVirtualTreeKeyAction(WORD& key, TShiftState, bool&) {
    // Only Enter activates, and it acts on the focused row. Other keys keep the tree's default
    // handling.
    if (key == VK_RETURN) ActivateRow(MRUVirtualTree.FocusedNode());
}

void TMRUForm::MRUVirtualTreeNodeClick(PVirtualNode node) { ActivateRow(node); }
