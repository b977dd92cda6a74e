// A child window that groups controls: filled with its colour, carrying graphic controls of its
// own, and passing the notifications of its child windows (commands, edit colours) back to the
// child as a reflected message (kReflectBase + message), so a control keeps its own handling.
//
// Owned by its form (a member); destroyed with the form's window. UI thread only.
#pragma once

#include "controls/Colors.h"
#include "controls/ControlHost.h"
#include "ui/WindowBase.h"

#include <functional>

namespace qmo {

// A reflected notification is kReflectBase + the original message, sent to the child window.
inline constexpr UINT kReflectBase = WM_APP + 0x3000;

class TPanel : public TWindowBase {
public:
    TPanel();
    ~TPanel() override;

    // Creates the window as a child of `parent` at (x, y) with the given size.
    bool Create(HWND parent, int x, int y, int width, int height);
    void SetBounds(int x, int y, int width, int height);
    [[nodiscard]] RECT BoundsRect() const;

    TColor Color = clWindow;
    TControlHost Controls;
    std::function<void(HDC dc, const RECT& rect)> OnPaint;

protected:
    void CreateParams(TCreateParams& params) override;
    LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void Paint(HDC dc, const RECT& rect) override;

private:
    HWND FParent = nullptr;
    RECT FBounds{};
};

} // namespace qmo
