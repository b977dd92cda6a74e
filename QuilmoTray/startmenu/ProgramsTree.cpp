/*
 * Fills and runs the All Programs tree over two Programs folders. LoadFolderLevel lists one
 * folder's entries under a row or at the top level and skips any relative path already there, so
 * the user's folder, loaded first, wins a clash with the all-users one. The top level's keys live
 * in FTopLevel, which AddTopLevel and IndexTopLevel keep in step with the tree. BindTreeEvents
 * wires drawing, keys, clicks, cursor, context menu and hint to these methods, which reach the
 * window only through MRUList, CloseMenu and ShowContextMenu.
 */
#include "startmenu/ProgramsTree.h"

#include "startmenu/FolderContent.h"
#include "settings/MRUList.h"
#include "shell/ShellContextMenu.h"
#include "shell/ShellExecute.h"
#include "shell/IconCache.h"
#include "sysutil/SystemInfo.h"
#include "sysutil/TextUtils.h"
#include "UniqueHandle.h"

namespace qmo {

TProgramsTree::TProgramsTree(TVirtualDrawTree& tree, std::wstring userProgramsFolder, std::wstring commonProgramsFolder)
    : FTree(tree),
      FUserProgramsFolder(std::move(userProgramsFolder)),
      FCommonProgramsFolder(std::move(commonProgramsFolder)) {
    // Sorting always goes through CompareStartMenuItems; SortTree fixes the direction.
    FTree.OnCompareNodes = [](PVirtualNode node1, PVirtualNode node2) {
        return CompareStartMenuItems(TVirtualDrawTree::GetNodeData<TStartMenuItem>(node1),
                                     TVirtualDrawTree::GetNodeData<TStartMenuItem>(node2));
    };
}

TProgramsTree::~TProgramsTree() {
    // The subscribed callback captures this, so it must be dropped before the object goes.
    if (FIconSubscription) TIconCache::Instance().Unsubscribe(FIconSubscription);
}

bool TProgramsTree::HasTopLevel(const std::wstring& relativePath) const {
    // The lookup ignores case: "Accessories" and "accessories" share one key, which merges a
    // folder present in both Programs folders.
    return FTopLevel.count(LowerAllLetters(relativePath)) != 0;
}

PVirtualNode TProgramsTree::AddTopLevel(const TStartMenuItem& item) {
    // There is no duplicate check here; callers ask HasTopLevel first.
    FTopLevel.insert(LowerAllLetters(item.RelativePath));
    return FTree.AddChild(nullptr, item);
}

void TProgramsTree::IndexTopLevel() {
    // Rows restored from kept data were not added through AddTopLevel, so the set is rebuilt from
    // the tree as it stands.
    FTopLevel.clear();
    for (PVirtualNode node = FTree.GetFirst(); node; node = TVirtualDrawTree::NextSibling(node))
        if (const auto* item = TVirtualDrawTree::GetNodeData<TStartMenuItem>(node))
            FTopLevel.insert(LowerAllLetters(item->RelativePath));
}

void TProgramsTree::LoadFolderLevel(const std::wstring& relativePath, bool common, PVirtualNode parent) {
    HCURSOR previous = ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT));
    // Restores the cursor on every way out; with no previous cursor it falls back to the arrow.
    qmo::TScopeExit restore([previous] { ::SetCursor(previous ? previous : ::LoadCursorW(nullptr, IDC_ARROW)); });

    const std::wstring& programs = ProgramsFolder(common);
    const std::wstring base = programs.empty() ? std::wstring() : programs + relativePath;
    // Seeded with the row's existing children, so the second, all-users pass adds only names the
    // first pass did not.
    std::unordered_set<std::wstring> listed;
    if (parent)
        for (PVirtualNode child = TVirtualDrawTree::FirstChild(parent); child;
             child = TVirtualDrawTree::NextSibling(child))
            if (auto* item = TVirtualDrawTree::GetNodeData<TStartMenuItem>(child))
                listed.insert(LowerAllLetters(item->RelativePath));

    TDesktopIniCache cache = TDesktopIniCache::ForFolder(base);
    ListFolderEntries(base, [&](const WIN32_FIND_DATAW& data) {
        bool folder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        TStartMenuItem item = MakeStartMenuItem(base, relativePath, data.cFileName, folder);
        item.WriteTime = FileTimeValue(data.ftLastWriteTime);
        std::wstring key = LowerAllLetters(item.RelativePath);
        // The duplicate check comes before the display name, so a skipped entry never reads its
        // desktop.ini.
        if (parent ? listed.count(key) != 0 : HasTopLevel(item.RelativePath)) return true;
        item.DisplayName = StartMenuDisplayName(item.AbsolutePath, data.dwFileAttributes, cache);
        if (parent) {
            listed.insert(std::move(key));
            FTree.AddChild(parent, item);
        } else {
            AddTopLevel(item);
        }
        return true;
    });
    // The row is marked Valid even when the folder listed nothing, so LoadChildren does not list
    // it again.
    if (auto* record = TVirtualDrawTree::GetNodeData<TStartMenuItem>(parent)) record->ItemState = TItemState::Valid;
    SortTree();
}

void TProgramsTree::LoadChildren(PVirtualNode node) {
    auto* item = TVirtualDrawTree::GetNodeData<TStartMenuItem>(node);
    // Valid means already loaded. Folders never opened, or given back as Invalid by the model, are
    // listed here.
    if (!item || item->ItemType != TItemType::Folder || item->ItemState == TItemState::Valid) return;
    const std::wstring relative = item->RelativePath;
    LoadFolderLevel(relative, false, node);
    LoadFolderLevel(relative, true, node);
}

void TProgramsTree::BindTreeEvents() {
    FTree.OnDrawNode = [this](const TVTPaintInfo& info) { DrawNode(info); };
    // Subscribes once however often this runs. Any icon that arrives repaints the whole tree, and
    // DrawNode then picks the icon up from the cache.
    if (!FIconSubscription) FIconSubscription = TIconCache::Instance().Subscribe([this] { FTree.Invalidate(); });
    FTree.OnNodeClick = [this](PVirtualNode node, POINT) { ActivateItem(node); };
    FTree.OnKeyAction = [this](WORD& key, TShiftState, bool&) {
        // The key goes on to the tree in every case: Right then expands what was just loaded.
        if (key == VK_RETURN) ActivateItem(FTree.FocusedNode());
        else if (key == VK_ESCAPE) {
            if (CloseMenu) CloseMenu();
        } else if (key == VK_RIGHT) LoadChildren(FTree.FocusedNode());
    };
    FTree.OnGetCursor = [this](HCURSOR& cursor) {
        const auto* item = TVirtualDrawTree::GetNodeData<TStartMenuItem>(FTree.HotNode());
        if (item && item->ItemType == TItemType::File) cursor = ::LoadCursorW(nullptr, IDC_HAND);
    };
    FTree.OnGetPopupMenu = [this](PVirtualNode node, POINT pt, bool& askParent, TPopupMenu*&) {
        const auto* item = TVirtualDrawTree::GetNodeData<TStartMenuItem>(node);
        if (!item) return;
        // A row with data takes the menu itself; a click on empty space leaves askParent as it
        // was.
        askParent = false;
        if (ShowContextMenu) ShowContextMenu(item->AbsolutePath, FTree.Handle(), pt);
        else (void)ShowShellContextMenuAt(FTree.Handle(), item->AbsolutePath, pt);
    };
    FTree.OnGetHintSize = [](PVirtualNode, RECT& rect) { GetHintSize(rect); };
    FTree.OnDrawHint = [](HDC dc, PVirtualNode node, const RECT& rect) { DrawHint(dc, node, rect); };
}

void TProgramsTree::ActivateItem(PVirtualNode node) {
    const auto* item = TVirtualDrawTree::GetNodeData<TStartMenuItem>(node);
    if (!item) return;
    if (item->ItemType == TItemType::Folder) {
        LoadChildren(node);
        FTree.ToggleNode(node);
        return;
    }
    const std::wstring path = item->AbsolutePath;
    if (MRUList) MRUList->Add(path);
    // Closing only marks the window for release after this message, so the tree is still here.
    if (CloseMenu) CloseMenu();
    (void)ShellExecuteInThread(nullptr, nullptr, path.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

void TProgramsTree::SortTree() { FTree.SortTree(TSortDirection::Descending); }

void TProgramsTree::DrawNode(const TVTPaintInfo& info) const {
    auto* item = TVirtualDrawTree::GetNodeData<TStartMenuItem>(info.Node);
    if (!item) return;
    RECT r = info.ContentRect;
    // Only rows that are drawn ask for their icons: a long list reads what is on screen.
    TIconCache& icons = TIconCache::Instance();
    // The index is written back into the row's record on each paint, where the diagnostic hint
    // shows it. The write time is passed with the path, so the cache can tell a changed file's
    // icon apart.
    item->IconIndex =
        icons.IndexOf(item->AbsolutePath, item->ItemType == TItemType::Folder, TIconSize::Small, item->WriteTime);
    if (HIMAGELIST list = icons.Images(TIconSize::Small))
        ::ImageList_Draw(list, item->IconIndex, info.Canvas, r.left + ScaleX(2), ScaleY(3), ILD_TRANSPARENT);
    // The text starts 24 scaled pixels in, past the icon drawn 2 pixels in.
    r.left += ScaleX(24);
    ::DrawTextW(info.Canvas, item->DisplayName.c_str(), -1, &r,
                DT_END_ELLIPSIS | DT_NOPREFIX | DT_SINGLELINE | DT_VCENTER);
}

void TProgramsTree::GetHintSize(RECT& rect) {
    // The hint is a fixed 800 by 100 pixels, not scaled with the display.
    rect.right = rect.left + 800;
    rect.bottom = rect.top + 100;
}

void TProgramsTree::DrawHint(HDC dc, PVirtualNode node, const RECT& rect) {
    const auto* item = TVirtualDrawTree::GetNodeData<TStartMenuItem>(node);
    if (!item) return;
    qmo::TSelectObject pen(dc, ::GetStockObject(BLACK_PEN));
    qmo::TGdiBrush brush(::CreateSolidBrush(RGB(238, 248, 253)));
    // The brush is declared before its selection, so on return the old brush is selected back
    // before this one is deleted, and then the pen is restored.
    qmo::TSelectObject selectBrush(dc, brush.Get());
    ::Rectangle(dc, rect.left, rect.top, rect.right, rect.bottom);
    // The text sits one pixel inside the border plus 5 pixels of padding on the left.
    RECT r{rect.left + 1 + 5, 2, rect.right - 1, rect.bottom - 1};
    std::wstring text = L"Item type: " + std::wstring(item->ItemType == TItemType::File ? L"itFile" : L"itFolder") +
        L"\r\nItem state: " + (item->ItemState == TItemState::Invalid ? L"isInvalid" : L"isValid") +
        L"\r\nIcon index: " + std::to_wstring(item->IconIndex) + L"\r\nDisplay name: " + item->DisplayName +
        L"\r\nAbsolute path: " + item->AbsolutePath + L"\r\nRelative path: " + item->RelativePath;
    ::SetBkMode(dc, TRANSPARENT);
    ::DrawTextW(dc, text.c_str(), -1, &r, DT_WORDBREAK);
}

} // namespace qmo
