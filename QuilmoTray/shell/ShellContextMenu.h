// The shell's own context menu for a file-system path, as Explorer shows it, tracked at a point
// and the chosen command run. Owner-drawn and delay-filled submenus ("Send to", "Open with") work
// through a hidden callback window that passes the menu messages on to the menu object.
//
// UI thread only (the menu's modal loop runs on the calling thread, and the callback window
// belongs to it). The lists call ShowShellContextMenu from their popup-menu
// events with their own window as owner.
#pragma once

#include "ui/WindowBase.h"

#include <windows.h>
#include <shobjidl.h>

#include <memory>
#include <string>

namespace qmo {

// Shows the context menu of `path` at `clientPoint` (client coordinates of `owner`) and invokes
// the chosen command. True only when a command was chosen and its invocation succeeded; a path
// the shell cannot resolve shows no menu.
bool ShowShellContextMenu(HWND owner, const std::wstring& path, POINT clientPoint);

// The same for a point in screen coordinates, which is what the lists' popup events report.
bool ShowShellContextMenuAt(HWND owner, const std::wstring& path, POINT screenPoint);

// The item identifier list of `path` relative to its parent folder, which `folder` receives
// (AddRef'd; the caller releases it). Null when the shell cannot resolve the path; `folder` is
// then null. A path with an empty name part (a drive root such as "C:\") is found through the
// Computer folder. Free the list with FreeItemIdList.
[[nodiscard]] LPITEMIDLIST GetShellItem(const std::wstring& path, IShellFolder** folder);

// Frees a list allocated by the shell's allocator and clears the reference. Null counts as done;
// false when the shell's allocator did not allocate the block (it is then left alone).
bool FreeItemIdList(LPITEMIDLIST& list);

// The hidden "ICMCALLBACKWND" window that forwards WM_INITMENUPOPUP, WM_DRAWITEM and
// WM_MEASUREITEM to the menu while it is tracked. It holds no reference: its owner keeps the menu
// alive as long as the window object. Lives on the thread that tracks the menu.
class TContextMenuCallbackWindow : public TWindowBase {
public:
    explicit TContextMenuCallbackWindow(IContextMenu2* menu);
    ~TContextMenuCallbackWindow() override;

protected:
    void CreateParams(TCreateParams& params) override;
    LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
    IContextMenu2* FMenu;
};

// The window made for `menu`; null when it could not be created.
[[nodiscard]] std::unique_ptr<TContextMenuCallbackWindow> CreateContextMenuCallbackWindow(IContextMenu2* menu);

} // namespace qmo
