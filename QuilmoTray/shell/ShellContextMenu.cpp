/*
 * Shows the shell's context menu for a path and runs the chosen command. GetShellItem turns the
 * path into a parent folder and a child item list: first by parsing the folder part from the
 * desktop, then by falling back to the Computer folder for drive roots. ShowMenuFor asks that
 * folder for the item's IContextMenu, fills a popup, tracks it and invokes the command. A
 * TContextMenuCallbackWindow exists only while the menu is tracked, so owner-drawn and
 * delay-filled submenus get their messages. Item lists from the shell's allocator are released
 * through FreeItemIdList.
 */
#include "shell/ShellContextMenu.h"

#include "UniqueHandle.h"

#include <shlobj.h>

namespace qmo {

namespace {

// This name serves both as the window class and as the caption.
constexpr wchar_t CallbackClassName[] = L"ICMCALLBACKWND";
// TrackPopupMenu returns 0 when nothing is chosen, so starting the range at 1 keeps 0 outside it.
constexpr UINT FirstCommand = 1;
constexpr UINT LastCommand = 0x7FFF;

// A drive root has no name part under its folder part; the Computer folder knows it by its whole
// path with the trailing backslash.
LPITEMIDLIST GetItemInComputerFolder(IShellFolder* desktop, std::wstring path, IShellFolder** folder) {
    LPITEMIDLIST drives = nullptr;
    // CSIDL_DRIVES is the Computer folder; its list is freed below whatever happens.
    if (FAILED(::SHGetSpecialFolderLocation(nullptr, CSIDL_DRIVES, &drives)) || !drives) return nullptr;
    qmo::TComPtr<IShellFolder> computer;
    LPITEMIDLIST item = nullptr;
    if (SUCCEEDED(desktop->BindToObject(drives, nullptr, IID_IShellFolder, computer.PutVoid())) && computer) {
        // "C:" becomes "C:\", the form under which the Computer folder knows the drive.
        if (path.empty() || path.back() != L'\\') path += L'\\';
        // The caller receives the folder only when an item was found; on failure computer releases
        // it.
        if (SUCCEEDED(computer->ParseDisplayName(nullptr, nullptr, path.data(), nullptr, &item, nullptr)) && item)
            *folder = computer.Detach();
        else item = nullptr;
    }
    (void)FreeItemIdList(drives);
    return item;
}

bool ShowMenuFor(HWND owner, IShellFolder* folder, LPCITEMIDLIST item, POINT clientPoint) {
    qmo::TComPtr<IContextMenu> menu;
    if (FAILED(folder->GetUIObjectOf(owner, 1, &item, IID_IContextMenu, nullptr, menu.PutVoid())) || !menu)
        return false;
    qmo::TMenu popup(::CreatePopupMenu());
    if (!popup) return false;
    // The menu items receive IDs from FirstCommand upwards; a failure leaves nothing to show.
    if (FAILED(menu->QueryContextMenu(popup.Get(), 0, FirstCommand, LastCommand, CMF_EXPLORE))) return false;

    // Without IContextMenu2 there is no callback window; the list's own window then owns the
    // menu, so the menu still has an owner on this thread and closes with it.
    qmo::TComPtr<IContextMenu2> menu2 = menu.Query<IContextMenu2>(IID_IContextMenu2);
    std::unique_ptr<TContextMenuCallbackWindow> callbackWindow =
        menu2 ? CreateContextMenuCallbackWindow(menu2.Get()) : nullptr;
    const HWND callback = callbackWindow ? callbackWindow->Handle() : nullptr;

    POINT screen = clientPoint;
    ::ClientToScreen(owner, &screen);
    // TPM_RETURNCMD makes the call return the chosen ID instead of posting WM_COMMAND; a dismissed
    // menu returns 0.
    const UINT command = static_cast<UINT>(::TrackPopupMenu(popup.Get(), TPM_RETURNCMD | TPM_RIGHTBUTTON, screen.x,
                                                            screen.y, 0, callback ? callback : owner, nullptr));
    if (command < FirstCommand || command > LastCommand) return false;

    CMINVOKECOMMANDINFO info{};
    info.cbSize = sizeof(info);
    info.hwnd = owner;
    // The verb is the offset from the first ID, so command 5 becomes verb 4.
    info.lpVerb = MAKEINTRESOURCEA(command - FirstCommand);
    info.nShow = SW_SHOWNORMAL;
    return SUCCEEDED(menu->InvokeCommand(&info));
}

} // namespace

TContextMenuCallbackWindow::TContextMenuCallbackWindow(IContextMenu2* menu)
    : TWindowBase(CallbackClassName), FMenu(menu) {}

// The handle is destroyed while FMenu is still set.
TContextMenuCallbackWindow::~TContextMenuCallbackWindow() { DestroyHandle(); }

void TContextMenuCallbackWindow::CreateParams(TCreateParams& params) {
    TWindowBase::CreateParams(params);
    params.Caption = CallbackClassName;
    // A hidden popup that only receives the menu's messages.
    params.Style = WS_POPUPWINDOW;
}

LRESULT TContextMenuCallbackWindow::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_DRAWITEM:
    case WM_MEASUREITEM:
    case WM_INITMENUPOPUP:
        if (FMenu) (void)FMenu->HandleMenuMsg(msg, wParam, lParam);
        // The values these messages return when handled: 0 for WM_INITMENUPOPUP, TRUE for the
        // drawing pair.
        return msg == WM_INITMENUPOPUP ? 0 : 1;
    default:
        return TWindowBase::WndProc(msg, wParam, lParam);
    }
}

std::unique_ptr<TContextMenuCallbackWindow> CreateContextMenuCallbackWindow(IContextMenu2* menu) {
    auto window = std::make_unique<TContextMenuCallbackWindow>(menu);
    // A failed creation gives null, and ShowMenuFor then tracks with the owner window instead.
    if (!window->CreateHandle()) return nullptr;
    return window;
}

bool FreeItemIdList(LPITEMIDLIST& list) {
    if (!list) return true;
    qmo::TComPtr<IMalloc> allocator;
    if (FAILED(::SHGetMalloc(allocator.Put())) || !allocator) return false;
    // DidAlloc returns 1 for its own block, 0 for a foreign one and -1 when it cannot tell; only 1
    // leads to a free.
    if (allocator->DidAlloc(list) <= 0) return false;
    allocator->Free(list);
    list = nullptr;
    return true;
}

LPITEMIDLIST GetShellItem(const std::wstring& path, IShellFolder** folder) {
    if (!folder) return nullptr;
    *folder = nullptr;
    // "C:\Dir\a.txt" splits into "C:\Dir\" and "a.txt"; "C:\" gives an empty name; a path with no
    // backslash is all name.
    const size_t slash = path.rfind(L'\\');
    std::wstring folderPart = slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
    std::wstring namePart = slash == std::wstring::npos ? path : path.substr(slash + 1);

    qmo::TComPtr<IShellFolder> desktop;
    if (FAILED(::SHGetDesktopFolder(desktop.Put())) || !desktop) return nullptr;

    LPITEMIDLIST folderList = nullptr;
    if (FAILED(desktop->ParseDisplayName(nullptr, nullptr, folderPart.data(), nullptr, &folderList, nullptr)) ||
        !folderList)
        return GetItemInComputerFolder(desktop.Get(), path, folder);
    // From here on folderList is freed on every return, including the fallbacks.
    qmo::TScopeExit freeFolderList([&folderList] { (void)FreeItemIdList(folderList); });

    qmo::TComPtr<IShellFolder> parent;
    if (FAILED(desktop->BindToObject(folderList, nullptr, IID_IShellFolder, parent.PutVoid())) || !parent)
        return nullptr;
    LPITEMIDLIST item = nullptr;
    // An empty name part fails to parse, so "C:\" is resolved through the Computer folder.
    if (FAILED(parent->ParseDisplayName(nullptr, nullptr, namePart.data(), nullptr, &item, nullptr)) || !item)
        return GetItemInComputerFolder(desktop.Get(), path, folder);
    *folder = parent.Detach();
    return item;
}

bool ShowShellContextMenu(HWND owner, const std::wstring& path, POINT clientPoint) {
    IShellFolder* rawFolder = nullptr;
    LPITEMIDLIST item = GetShellItem(path, &rawFolder);
    if (!item) return false;
    // Takes over the reference GetShellItem handed out, so it is released when folder goes out of
    // scope.
    qmo::TComPtr<IShellFolder> folder = qmo::TComPtr<IShellFolder>::Attach(rawFolder);
    const bool invoked = ShowMenuFor(owner, folder.Get(), item, clientPoint);
    (void)FreeItemIdList(item);
    return invoked;
}

bool ShowShellContextMenuAt(HWND owner, const std::wstring& path, POINT screenPoint) {
    POINT client = screenPoint;
    ::ScreenToClient(owner, &client);
    return ShowShellContextMenu(owner, path, client);
}

} // namespace qmo
