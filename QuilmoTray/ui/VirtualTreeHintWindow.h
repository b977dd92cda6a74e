// The pop-up window of a tree's hint: a top-most tool window that never takes the focus, drawn
// entirely by its owner's paint function. Owned by the tree that shows it; user-interface thread
// only.
#pragma once

#include "ui/WindowBase.h"

#include <functional>

namespace qmo {

class TVirtualTreeHintWindow final : public TWindowBase {
public:
    TVirtualTreeHintWindow();
    ~TVirtualTreeHintWindow() override;

    // Shows the window at a screen rectangle without activating it, drawn by `paint` (its rect
    // is the client rectangle).
    void ShowAt(HWND owner, const RECT& screenRect, std::function<void(HDC dc, const RECT& rect)> paint);
    void HideHint();
    [[nodiscard]] bool Showing() const;

protected:
    void CreateParams(TCreateParams& params) override;
    LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void Paint(HDC dc, const RECT& rect) override;

private:
    std::function<void(HDC dc, const RECT& rect)> FPaint;
    HWND FOwner = nullptr;
};

} // namespace qmo
