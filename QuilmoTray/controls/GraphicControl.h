// Base of the controls without a window handle: a rectangle in its host window's client area,
// painted by the host in z-order and fed with the mouse by it (enter, leave, down, up, click).
// No keyboard focus.
//
// Owned by the form that declares it (usually a member); registered with one TControlHost, which
// must outlive its use. User-interface thread only.
#pragma once

#include "controls/Colors.h"
#include "controls/Font.h"

#include <windows.h>

#include <functional>

namespace qmo {

class TControlHost;

enum class TMouseButton { Left, Right, Middle };

class TGraphicControl {
public:
    TGraphicControl() = default;
    virtual ~TGraphicControl();
    TGraphicControl(const TGraphicControl&) = delete;
    TGraphicControl& operator=(const TGraphicControl&) = delete;

    void SetBounds(int left, int top, int width, int height);
    [[nodiscard]] int Left() const noexcept { return FLeft; }
    [[nodiscard]] int Top() const noexcept { return FTop; }
    [[nodiscard]] int Width() const noexcept { return FWidth; }
    [[nodiscard]] int Height() const noexcept { return FHeight; }
    [[nodiscard]] RECT BoundsRect() const noexcept { return {FLeft, FTop, FLeft + FWidth, FTop + FHeight}; }
    [[nodiscard]] RECT ClientRect() const noexcept { return {0, 0, FWidth, FHeight}; }

    [[nodiscard]] bool Visible() const noexcept { return FVisible; }
    void SetVisible(bool visible);
    [[nodiscard]] bool Enabled() const noexcept { return FEnabled; }
    void SetEnabled(bool enabled);
    TColor Color = clBtnFace;
    TFont Font;

    // Asks the host to repaint the control's rectangle.
    void Invalidate();
    [[nodiscard]] TControlHost* Host() const noexcept { return FHost; }

    std::function<void()> OnClick;
    std::function<void()> OnMouseEnter;
    std::function<void()> OnMouseLeave;
    std::function<void(TMouseButton button, UINT keys, int x, int y)> OnMouseDown;
    std::function<void(TMouseButton button, UINT keys, int x, int y)> OnMouseUp;
    std::function<void(HDC dc)> OnPaint;

    // Called by the host. Paint gets a DC whose origin is the control's top-left corner, clipped
    // to the control; mouse coordinates are the control's.
    virtual void Paint(HDC dc);
    virtual void MouseEnter();
    virtual void MouseLeave();
    virtual void MouseDown(TMouseButton button, UINT keys, int x, int y);
    virtual void MouseUp(TMouseButton button, UINT keys, int x, int y);
    virtual void Click();

private:
    friend class TControlHost;
    TControlHost* FHost = nullptr;
    int FLeft = 0, FTop = 0, FWidth = 0, FHeight = 0;
    bool FVisible = true;
    bool FEnabled = true;
};

} // namespace qmo
