/*
 * Handle creates the icon's window on first need and lets the TaskbarCreated broadcast through the
 * message filter. Notify fills a NOTIFYICONDATAW for the single icon id and sends add, modify,
 * delete or set-version; the setters resend only while the icon is shown. WndProc turns the
 * callback message into a menu popup, taking the point from wParam or from the cursor depending on
 * whether version 4 was accepted.
 */
#include "ui/TrayIcon.h"

#include "ui/PopupMenu.h"

#include <shellapi.h>
#include <windowsx.h>

#include <cwchar>

namespace qmo {

TTrayIcon::TTrayIcon()
    : TWindowBase(L"TTrayIconWindow"), FTaskbarCreated(::RegisterWindowMessageW(L"TaskbarCreated")) {}

TTrayIcon::~TTrayIcon() {
    if (FVisible) Notify(NIM_DELETE);
}

HWND TTrayIcon::Handle() {
    // This runs only when the window is first created, and not at all when registering the message
    // failed and returned 0.
    if (!HandleAllocated() && CreateHandle() && FTaskbarCreated) {
        // An elevated program would not hear the taskbar's broadcast otherwise.
        ::ChangeWindowMessageFilterEx(TWindowBase::Handle(), FTaskbarCreated, MSGFLT_ALLOW, nullptr);
    }
    return TWindowBase::Handle();
}

void TTrayIcon::CreateParams(TCreateParams& params) {
    params.Style = WS_POPUP;
    params.ExStyle = WS_EX_TOOLWINDOW;
}

bool TTrayIcon::Notify(DWORD message) {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof(data);
    data.hWnd = Handle();
    data.uID = IconId;
    if (!data.hWnd) return false;
    if (message == NIM_SETVERSION) {
        data.uVersion = NOTIFYICON_VERSION_4;
    } else if (message != NIM_DELETE) {
        data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_SHOWTIP;
        data.uCallbackMessage = CallbackMessage;
        data.hIcon = FIcon;
        // At most size-1 characters are copied and the array was zeroed, so the tip always ends in
        // a terminator and a long hint is cut off.
        wcsncpy(data.szTip, FHint.c_str(), ARRAYSIZE(data.szTip) - 1);
    }
    return ::Shell_NotifyIconW(message, &data) != FALSE;
}

void TTrayIcon::SetIcon(HICON icon) {
    FIcon = icon;
    if (FVisible) Notify(NIM_MODIFY);
}

void TTrayIcon::SetHint(std::wstring hint) {
    FHint = std::move(hint);
    if (FVisible) Notify(NIM_MODIFY);
}

void TTrayIcon::SetVisible(bool visible) {
    if (visible == FVisible) return;
    FVisible = visible;
    if (visible) {
        // The version is asked for only after a successful add; when it is refused, the shell
        // sends the old-style WM_RBUTTONUP notifications handled below.
        if (Notify(NIM_ADD)) FVersion4 = Notify(NIM_SETVERSION);
    } else {
        Notify(NIM_DELETE);
    }
}

void TTrayIcon::ShowMenu(int x, int y) {
    if (FPopupMenu) FPopupMenu->Popup(x, y);
}

LRESULT TTrayIcon::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == CallbackMessage) {
        UINT event = LOWORD(lParam);
        if (FVersion4 && event == WM_CONTEXTMENU) {
            // Version 4 gives the anchor point in wParam (also for the keyboard's menu key).
            ShowMenu(GET_X_LPARAM(wParam), GET_Y_LPARAM(wParam));
        } else if (!FVersion4 && event == WM_RBUTTONUP) {
            POINT pt{};
            ::GetCursorPos(&pt);
            ShowMenu(pt.x, pt.y);
        }
        return 0;
    }
    // The second test keeps WM_NULL (0) from being swallowed when registering the message failed.
    if (msg == FTaskbarCreated && FTaskbarCreated) {
        // A new taskbar holds no icon of ours, so it is added again, but only if it should be
        // shown.
        if (FVisible && Notify(NIM_ADD)) FVersion4 = Notify(NIM_SETVERSION);
        return 0;
    }
    return TWindowBase::WndProc(msg, wParam, lParam);
}

} // namespace qmo
