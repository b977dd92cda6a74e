// What a window needs to carry graphic controls: it paints them in z-order (the order they were
// added, the last one on top) and routes the mouse to them: enter and leave by hit testing the
// moves (disabled controls too, so they can show a hot look), down and up to the enabled control
// under the pointer (it keeps the mouse captured until the button is released), and a click when
// the left button is released over the control it went down on.
//
// A member of the window object that hosts the controls; that object calls PaintControls from its
// paint routine and HandleMouse from its window procedure. User-interface thread only.
#pragma once

#include <windows.h>

#include <vector>

namespace qmo {

class TGraphicControl;

class TControlHost {
public:
    TControlHost() = default;
    ~TControlHost();
    TControlHost(const TControlHost&) = delete;
    TControlHost& operator=(const TControlHost&) = delete;

    // The window the controls live in (may be set after the controls were added).
    void SetWindow(HWND window) noexcept { FWindow = window; }
    [[nodiscard]] HWND Window() const noexcept { return FWindow; }

    void Add(TGraphicControl* control);
    void Remove(TGraphicControl* control) noexcept;

    // The topmost visible control at a client point (enabled ones only unless allowDisabled).
    [[nodiscard]] TGraphicControl* ControlAt(POINT point, bool allowDisabled) const;
    // The control the mouse is over, or null.

    // Paints every visible control that meets `clip`, on a DC in client coordinates.
    void PaintControls(HDC dc, const RECT& clip);
    // Handles mouse messages of the window; true when the message was for a control (the window
    // procedure then returns `result`).
    bool HandleMouse(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result);

    void InvalidateRect(const RECT& rect);

private:
    void SetMouseControl(TGraphicControl* control);

    HWND FWindow = nullptr;
    std::vector<TGraphicControl*> FControls;
    TGraphicControl* FMouseControl = nullptr;
    TGraphicControl* FCaptureControl = nullptr;
    bool FTracking = false;
};

} // namespace qmo
