/*
 * Create stores the parent and bounds, lets TWindowBase make the window from CreateParams, then
 * attaches Controls to the new handle. Paint draws the background, OnPaint and the graphic
 * controls into one off-screen buffer. WndProc lets Controls take mouse messages first and
 * reflects child notifications back to the child.
 */
#include "controls/Panel.h"

#include "ui/BufferedPaint.h"

#include "UniqueHandle.h"

namespace qmo {

TPanel::TPanel() : TWindowBase(L"TPanel") {}

TPanel::~TPanel() { DestroyHandle(); }

bool TPanel::Create(HWND parent, int x, int y, int width, int height) {
    FParent = parent;
    // CreateParams reads FBounds during CreateHandle, so it must be set first.
    FBounds = {x, y, x + width, y + height};
    if (!CreateHandle()) return false;
    // Controls can be attached only once the handle exists.
    Controls.SetWindow(Handle());
    return true;
}

void TPanel::SetBounds(int x, int y, int width, int height) {
    FBounds = {x, y, x + width, y + height};
    // Before the handle exists only FBounds changes; CreateParams picks it up later.
    if (HandleAllocated()) ::SetWindowPos(Handle(), nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

RECT TPanel::BoundsRect() const { return FBounds; }

void TPanel::CreateParams(TCreateParams& params) {
    params.Style = WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
    params.ExStyle = WS_EX_CONTROLPARENT;
    params.Parent = FParent;
    params.X = FBounds.left;
    params.Y = FBounds.top;
    params.Width = FBounds.right - FBounds.left;
    params.Height = FBounds.bottom - FBounds.top;
    params.Cursor = ::LoadCursorW(nullptr, IDC_ARROW);
}

void TPanel::Paint(HDC dc, const RECT& rect) {
    // Drawn off screen so the controls on top of the background never flicker.
    PaintBuffered(Handle(), dc, rect, [&](HDC canvas, const RECT& client) {
        qmo::TGdiBrush brush(::CreateSolidBrush(ColorToRGB(Color)));
        ::FillRect(canvas, &client, brush.Get());
        // The order is background, then OnPaint, then the graphic controls, so the graphic
        // controls stay on top.
        if (OnPaint) OnPaint(canvas, rect);
        Controls.PaintControls(canvas, rect);
    });
}

LRESULT TPanel::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    if (Controls.HandleMouse(msg, wParam, lParam, result)) return result;
    switch (msg) {
    case WM_ERASEBKGND:
        // Returning 1 reports the background as erased; Paint fills it anyway.
        return 1;
    case WM_COMMAND:
    case WM_NOTIFY:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC: {
        HWND child = msg == WM_NOTIFY ? reinterpret_cast<NMHDR*>(lParam)->hwndFrom : reinterpret_cast<HWND>(lParam);
        if (child && ::IsChild(Handle(), child)) {
            LRESULT reflected = ::SendMessageW(child, kReflectBase + msg, wParam, lParam);
            // A non-zero reply from the child is returned. A zero reply falls through to default
            // handling, except for WM_COMMAND, where zero is returned as handled.
            if (reflected || msg == WM_COMMAND) return reflected;
        }
        break;
    }
    default:
        break;
    }
    return TWindowBase::WndProc(msg, wParam, lParam);
}

} // namespace qmo
