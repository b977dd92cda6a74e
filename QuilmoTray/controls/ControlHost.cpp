/*
 * Keeps a list of control pointers it does not own. Their order is the paint order, and read
 * backwards it is the hit-test order. Each control's FHost points back to its host, and Add,
 * Remove and the destructor keep both sides in agreement. HandleMouse tracks the control under the
 * pointer and the one that took the last button-down, holding window capture until the matching
 * up. Painting clips each control to its bounds and shifts the viewport so the control draws at
 * its own (0, 0).
 */
#include "controls/ControlHost.h"

#include "controls/GraphicControl.h"

#include <windowsx.h>

#include <algorithm>
#include <utility>

namespace qmo {

TControlHost::~TControlHost() {
    // Controls that outlive the host are left with no host rather than one pointing at freed
    // memory.
    for (TGraphicControl* control : FControls) control->FHost = nullptr;
}

void TControlHost::Add(TGraphicControl* control) {
    if (!control) return;
    // A control moves over from another host instead of sitting in two lists, and adding it twice
    // to the same host keeps a single entry.
    if (control->FHost && control->FHost != this) control->FHost->Remove(control);
    if (std::find(FControls.begin(), FControls.end(), control) == FControls.end()) FControls.push_back(control);
    control->FHost = this;
    control->Invalidate();
}

void TControlHost::Remove(TGraphicControl* control) noexcept {
    FControls.erase(std::remove(FControls.begin(), FControls.end(), control), FControls.end());
    if (FMouseControl == control) FMouseControl = nullptr;
    if (FCaptureControl == control) FCaptureControl = nullptr;
    // The back pointer is cleared only when it names this host, so removing a control that has
    // already moved on leaves its new host alone.
    if (control && control->FHost == this) control->FHost = nullptr;
}

TGraphicControl* TControlHost::ControlAt(POINT point, bool allowDisabled) const {
    for (auto it = FControls.rbegin(); it != FControls.rend(); ++it) {
        TGraphicControl* control = *it;
        if (!control->Visible() || (!allowDisabled && !control->Enabled())) continue;
        RECT r = control->BoundsRect();
        if (::PtInRect(&r, point)) return control;
    }
    return nullptr;
}

void TControlHost::PaintControls(HDC dc, const RECT& clip) {
    for (TGraphicControl* control : FControls) {
        if (!control->Visible() || control->Width() <= 0 || control->Height() <= 0) continue;
        RECT bounds = control->BoundsRect(), meet{};
        // SaveDC and RestoreDC undo both the clip and the viewport offset before the next control
        // paints.
        if (!::IntersectRect(&meet, &bounds, &clip)) continue;
        const int saved = ::SaveDC(dc);
        ::IntersectClipRect(dc, bounds.left, bounds.top, bounds.right, bounds.bottom);
        POINT origin{};
        ::OffsetViewportOrgEx(dc, bounds.left, bounds.top, &origin);
        control->Paint(dc);
        ::RestoreDC(dc, saved);
    }
}

void TControlHost::InvalidateRect(const RECT& rect) {
    if (FWindow) ::InvalidateRect(FWindow, &rect, FALSE);
}

void TControlHost::SetMouseControl(TGraphicControl* control) {
    if (control == FMouseControl) return;
    // The old control gets its leave before the new one gets its enter.
    TGraphicControl* old = FMouseControl;
    FMouseControl = control;
    if (old) old->MouseLeave();
    if (control) control->MouseEnter();
}

bool TControlHost::HandleMouse(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    const POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    const UINT keys = static_cast<UINT>(wParam);
    result = 0;
    switch (msg) {
    case WM_MOUSEMOVE: {
        // TME_LEAVE is requested once each time the pointer enters, so WM_MOUSELEAVE can clear the
        // hot control.
        if (!FTracking && FWindow) {
            TRACKMOUSEEVENT track{sizeof(track), TME_LEAVE, FWindow, 0};
            FTracking = ::TrackMouseEvent(&track) != FALSE;
        }
        RECT client{};
        if (FWindow) ::GetClientRect(FWindow, &client);
        // While captured, moves can fall outside the client area; those make no control hot.
        SetMouseControl(!FWindow || ::PtInRect(&client, pt) ? ControlAt(pt, true) : nullptr);
        return false; // the window may want its moves too
    }
    case WM_MOUSELEAVE:
        FTracking = false;
        SetMouseControl(nullptr);
        return false;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK: {
        TGraphicControl* control = ControlAt(pt, false);
        if (!control) return false;
        SetMouseControl(control);
        FCaptureControl = control;
        if (FWindow) ::SetCapture(FWindow);
        const TMouseButton button =
            (msg == WM_LBUTTONDOWN || msg == WM_LBUTTONDBLCLK) ? TMouseButton::Left : TMouseButton::Right;
        // Coordinates are passed relative to the control's own top-left corner.
        control->MouseDown(button, keys, pt.x - control->Left(), pt.y - control->Top());
        return true;
    }
    case WM_LBUTTONUP:
    case WM_RBUTTONUP: {
        TGraphicControl* control = FCaptureControl;
        if (!control) return false;
        FCaptureControl = nullptr; // before ReleaseCapture: it sends WM_CAPTURECHANGED
        if (FWindow && ::GetCapture() == FWindow) ::ReleaseCapture();
        const TMouseButton button = msg == WM_LBUTTONUP ? TMouseButton::Left : TMouseButton::Right;
        control->MouseUp(button, keys, pt.x - control->Left(), pt.y - control->Top());
        RECT bounds = control->BoundsRect();
        // The control may have gone away in MouseUp (Remove clears the references).
        if (button == TMouseButton::Left && control->FHost == this && control->Enabled() && control->Visible() &&
            ::PtInRect(&bounds, pt))
            control->Click();
        return true;
    }
    case WM_CAPTURECHANGED:
        // Capture lost to another window ends the press with a left-button up at (-1, -1) and no
        // click. The field is cleared first by std::exchange.
        if (FCaptureControl && reinterpret_cast<HWND>(lParam) != FWindow) {
            TGraphicControl* control = std::exchange(FCaptureControl, nullptr);
            control->MouseUp(TMouseButton::Left, 0, -1, -1);
        }
        return false;
    default:
        return false;
    }
}

} // namespace qmo
