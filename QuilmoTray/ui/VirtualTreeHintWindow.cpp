/*
 * A top-most pop-up that shows a hint without ever taking the focus. ShowAt stores the owner and
 * the paint callback, re-creates the window when the owner has changed, then places, shows and
 * paints it at once. HideHint only hides it and keeps the handle for the next ShowAt. Painting
 * fills the client area with the tooltip background colour and then hands the whole client
 * rectangle to the stored callback.
 */
#include "ui/VirtualTreeHintWindow.h"

namespace qmo {

TVirtualTreeHintWindow::TVirtualTreeHintWindow() : TWindowBase(L"TVirtualTreeHintWindow") {}

TVirtualTreeHintWindow::~TVirtualTreeHintWindow() { DestroyHandle(); }

void TVirtualTreeHintWindow::CreateParams(TCreateParams& params) {
    params.Style = WS_POPUP;
    params.ExStyle = WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE;
    // CreateParams runs inside CreateHandle, so FOwner must already hold the new owner; ShowAt
    // sets it before creating.
    params.Parent = FOwner;
    params.ClassStyle = CS_SAVEBITS;
    params.Cursor = ::LoadCursorW(nullptr, IDC_ARROW);
}

void TVirtualTreeHintWindow::ShowAt(HWND owner, const RECT& screenRect,
                                    std::function<void(HDC dc, const RECT& rect)> paint) {
    // The owner decides which windows the hint stays above; a new owner needs a new window.
    if (HandleAllocated() && FOwner != owner) DestroyHandle();
    FOwner = owner;
    FPaint = std::move(paint);
    // When creation fails the hint stays hidden, though the new owner and callback remain stored.
    if (!CreateHandle()) return;
    ::SetWindowPos(Handle(), HWND_TOPMOST, screenRect.left, screenRect.top, screenRect.right - screenRect.left,
                   screenRect.bottom - screenRect.top, SWP_NOACTIVATE | SWP_SHOWWINDOW);
    ::InvalidateRect(Handle(), nullptr, TRUE);
    ::UpdateWindow(Handle());
}

void TVirtualTreeHintWindow::HideHint() {
    if (HandleAllocated()) ::ShowWindow(Handle(), SW_HIDE);
}

bool TVirtualTreeHintWindow::Showing() const { return HandleAllocated() && ::IsWindowVisible(Handle()); }

LRESULT TVirtualTreeHintWindow::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_MOUSEACTIVATE:
        return MA_NOACTIVATE;
    case WM_NCHITTEST:
        // Clicks and the mouse go through to what lies below, as with any tooltip.
        return HTTRANSPARENT;
    case WM_ERASEBKGND:
        // Reporting the erase as done avoids a flash of the class background; Paint fills the
        // whole client area itself.
        return 1;
    default:
        return TWindowBase::WndProc(msg, wParam, lParam);
    }
}

void TVirtualTreeHintWindow::Paint(HDC dc, const RECT&) {
    RECT client{};
    ::GetClientRect(Handle(), &client);
    ::FillRect(dc, &client, ::GetSysColorBrush(COLOR_INFOBK));
    if (FPaint) FPaint(dc, client);
}

} // namespace qmo
