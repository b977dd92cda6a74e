/*
 * Each state change asks the host to repaint the control's rectangle, and each host-called handler
 * forwards to its matching callback only when one is set.
 */
#include "controls/GraphicControl.h"

#include "controls/ControlHost.h"

namespace qmo {

TGraphicControl::~TGraphicControl() {
    // Unregistering keeps the host from holding a pointer to a destroyed control.
    if (FHost) FHost->Remove(this);
}

void TGraphicControl::SetBounds(int left, int top, int width, int height) {
    // Invalidating both before and after the move repaints both the old and the new rectangle.
    Invalidate();
    FLeft = left;
    FTop = top;
    FWidth = width;
    FHeight = height;
    Invalidate();
}

void TGraphicControl::SetVisible(bool visible) {
    if (visible == FVisible) return;
    FVisible = visible;
    // This bypasses Invalidate, which skips hidden controls, so hiding a control still repaints
    // the area it leaves.
    if (FHost) FHost->InvalidateRect(BoundsRect());
}

void TGraphicControl::SetEnabled(bool enabled) {
    if (enabled == FEnabled) return;
    FEnabled = enabled;
    Invalidate();
}

void TGraphicControl::Invalidate() {
    if (FHost && FVisible) FHost->InvalidateRect(BoundsRect());
}

void TGraphicControl::Paint(HDC dc) {
    if (OnPaint) OnPaint(dc);
}

void TGraphicControl::MouseEnter() {
    if (OnMouseEnter) OnMouseEnter();
}

void TGraphicControl::MouseLeave() {
    if (OnMouseLeave) OnMouseLeave();
}

void TGraphicControl::MouseDown(TMouseButton button, UINT keys, int x, int y) {
    if (OnMouseDown) OnMouseDown(button, keys, x, y);
}

void TGraphicControl::MouseUp(TMouseButton button, UINT keys, int x, int y) {
    if (OnMouseUp) OnMouseUp(button, keys, x, y);
}

void TGraphicControl::Click() {
    if (OnClick) OnClick();
}

} // namespace qmo
