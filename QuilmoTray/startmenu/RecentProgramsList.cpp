#include "startmenu/RecentProgramsList.h"

#include "shell/ShellContextMenu.h"
#include "shell/ShellExecute.h"
#include "shell/ShellUtils.h"
#include "shell/SystemPaths.h"
#include "startmenu/FolderContent.h"
#include "sysutil/SystemInfo.h"

#include "shell/IconCache.h"

#include <shellapi.h>

#include <unordered_map>

namespace qmo {

namespace {

// A recent program's shown name and the state of the desktop.ini it came from (0: none).
struct TKeptCaption {
    std::wstring Caption;
    uint64_t IniWriteTime = 0;
};

// The last-write time of the desktop.ini in the folder of `path`; 0 when there is none, or when
// the folder's attributes do not let it count, so that marking or unmarking the folder names the
// row anew. The folder is asked only when the file exists.
uint64_t IniWriteTime(const std::wstring& path) {
    const size_t slash = path.find_last_of(L'\\');
    if (slash == std::wstring::npos) return 0;
    WIN32_FILE_ATTRIBUTE_DATA data{};
    const std::wstring folder = path.substr(0, slash + 1);
    const std::wstring ini = folder + L"desktop.ini";
    if (!::GetFileAttributesExW(ini.c_str(), GetFileExInfoStandard, &data)) return 0;
    if (!HonoursDesktopIni(::GetFileAttributesW(folder.c_str()))) return 0;
    return (static_cast<uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
}

std::wstring RecentCaption(const std::wstring& path) {
    // Kept for the life of the program; a handful of entries, one per program ever started.
    static auto* kept = new std::unordered_map<std::wstring, TKeptCaption>;
    const uint64_t iniTime = IniWriteTime(path);
    auto found = kept->find(path);
    if (found != kept->end() && found->second.IniWriteTime == iniTime) return found->second.Caption;
    std::wstring caption = iniTime ? GetLocalizedFileName(path) : std::wstring();
    if (caption.empty()) caption = NameWithoutExtension(path);
    (*kept)[path] = TKeptCaption{caption, iniTime};
    return caption;
}

} // namespace

TRecentProgramsList::TRecentProgramsList(TMRUList* list) : FList(list) {}

TRecentProgramsList::~TRecentProgramsList() {
    if (FIconSubscription) TIconCache::Instance().Unsubscribe(FIconSubscription);
}

bool TRecentProgramsList::Create(HWND parent, int x, int y, int width, int height) {
    if (!FIconSubscription)
        FIconSubscription = TIconCache::Instance().Subscribe([this] {
            if (Tree.HandleAllocated()) Tree.Invalidate();
        });
    Tree.SetScrollBars(TScrollStyle::None);
    Tree.ShowHint = false;
    // Scaled like the rest of the menu: at 144 dpi the shell's large icons are 48 pixels.
    Tree.SetDefaultNodeHeight(ScaleY(38));
    Tree.SetFont(L"Segoe UI Semibold", ScaleY(11));
    Tree.OnDrawNode = [this](const TVTPaintInfo& info) { DrawNode(info); };
    Tree.OnGetPopupMenu = [this](PVirtualNode node, POINT pt, bool& askParent, TPopupMenu*&) {
        GetPopupMenu(node, pt, askParent);
    };
    Tree.OnKeyAction = [this](WORD& key, TShiftState, bool&) {
        if (key == VK_RETURN) ActivateRow(Tree.FocusedNode());
    };
    Tree.OnNodeClick = [this](PVirtualNode node, POINT) { ActivateRow(node); };
    if (!Tree.CreateIn(parent, x, y, width, height)) return false;
    Tree.Hide();
    return true;
}

void TRecentProgramsList::Fill() {
    Tree.Clear();
    if (!FList) return;
    const int count = std::min(FList->Count(), MaxRows);
    for (int i = 0; i < count; ++i) {
        std::wstring path = FList->PathAt(i);
        WIN32_FILE_ATTRIBUTE_DATA data{};
        if (path.empty() || !::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data) ||
            (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            continue;
        TMRUMenuItem item;
        item.WriteTime =
            (static_cast<uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
        item.Caption = RecentCaption(path);
        item.Path = std::move(path);
        Tree.AddChild(nullptr, std::move(item));
    }
}

void TRecentProgramsList::ActivateRow(PVirtualNode node) {
    const auto* item = TVirtualDrawTree::GetNodeData<TMRUMenuItem>(node);
    if (!item) return;
    const std::wstring path = item->Path;
    if (FList) FList->Add(path);
    (void)ShellExecuteInThread(nullptr, nullptr, path.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

void TRecentProgramsList::DrawNode(const TVTPaintInfo& info) {
    auto* item = TVirtualDrawTree::GetNodeData<TMRUMenuItem>(info.Node);
    if (!item) return;
    RECT r = info.ContentRect;
    TIconCache& icons = TIconCache::Instance();
    item->IconIndex = icons.IndexOf(item->Path, false, TIconSize::Large, item->WriteTime);
    icons.Draw(TIconSize::Large, item->IconIndex, info.Canvas, r.left + ScaleX(2), ScaleY(3));
    r.left += ScaleX(40);
    ::DrawTextW(info.Canvas, item->Caption.c_str(), -1, &r, DT_END_ELLIPSIS | DT_NOPREFIX | DT_SINGLELINE | DT_VCENTER);
}

void TRecentProgramsList::GetPopupMenu(PVirtualNode node, POINT screenPos, bool& askParent) {
    const auto* item = TVirtualDrawTree::GetNodeData<TMRUMenuItem>(node);
    if (!item) return;
    askParent = false;
    if (ShowContextMenu) ShowContextMenu(item->Path, Tree.Handle(), screenPos);
    else (void)ShowShellContextMenuAt(Tree.Handle(), item->Path, screenPos);
}

} // namespace qmo
