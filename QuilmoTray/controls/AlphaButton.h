// A graphic button drawn from named pictures, one per mouse state (normal, hot, pressed,
// disabled, disabled and hot), with an anti-aliased caption that is blended through an alpha mask
// of its own (or drawn directly with GDI in TextTransparent mode).
// Keeps references to the list's items: the list must outlive the button. UI thread only.
#pragma once

#include "controls/AlphaImage.h"
#include "controls/RectObject.h"
#include "UniqueHandle.h"

#include <oleacc.h>

#include <string>

namespace qmo {

class TAlphaButtonAccessible;

enum class TAlphaCaptionAlign { Center, Left, Right };

// A new premultiplied 32-bit DIB of the mask's size: the colour with alpha 255 minus the mask's
// red byte. Null when the mask is not a readable bitmap.
[[nodiscard]] HBITMAP ColorizeMask(HBITMAP mask, TColor color);

class TAlphaButton : public TAlphaImage {
public:
    TAlphaButton();
    ~TAlphaButton() override;

    [[nodiscard]] const std::wstring& Caption() const noexcept { return FCaption; }
    void SetCaption(const std::wstring& caption);
    void SetCaptionAlign(TAlphaCaptionAlign align);
    void SetCaptionBorder(TColor color);
    [[nodiscard]] const TRectObject& EdgeMargins() const noexcept { return FEdgeMargins; }
    void SetEdgeMargins(const TRectObject& margins);
    [[nodiscard]] const std::wstring& ImageNameHot() const noexcept { return FImageNameHot; }
    void SetImageNameHot(const std::wstring& name);
    void SetImageNameDown(const std::wstring& name);
    void SetImageNameDisabledHot(const std::wstring& name);
    bool PushCaption = true;
    bool TextTransparent = false;
    // The name of the picture painted last.
    [[nodiscard]] const std::wstring& CurrentImage() const noexcept { return FCurrentImage; }
    [[nodiscard]] bool Hot() const noexcept { return FHot; }
    // The keyboard focus, which the host window keeps for its graphic buttons: shown with the hot
    // picture, as the mouse would.
    [[nodiscard]] bool Focused() const noexcept { return FFocused; }
    void SetFocused(bool focused);
    // What readers call the button; empty: its caption.
    std::wstring AccessibleName;
    // The object readers get for the button (a push button): a new reference. Its parent is the
    // host window's client object.
    [[nodiscard]] IAccessible* Accessible();
    [[nodiscard]] bool Down() const noexcept { return FDown; }
    // Where the caption was last drawn (client coordinates of the button, the mask's rectangle in
    // mask mode); empty before the first caption.
    [[nodiscard]] RECT LastCaptionRect() const noexcept { return FLastCaptionRect; }

    void UpdateImages() override;
    void Paint(HDC dc) override;
    virtual void DrawCaption(HDC dc);

    void MouseEnter() override;
    void MouseLeave() override;
    void MouseDown(TMouseButton button, UINT keys, int x, int y) override;
    void MouseUp(TMouseButton button, UINT keys, int x, int y) override;

private:
    std::wstring FCaption;
    TAlphaCaptionAlign FCaptionAlign = TAlphaCaptionAlign::Center;
    TColor FCaptionBorder = clNone;
    TColor FDisabledFontColor = clGray;
    TRectObject FEdgeMargins;
    std::wstring FImageNameHot, FImageNameDown, FImageNameDisabledHot, FCurrentImage;
    TAlphaBitmapImage* FImageHot = nullptr;
    TAlphaBitmapImage* FImageDown = nullptr;
    TAlphaBitmapImage* FImageDisabledHot = nullptr;
    bool FHot = false;
    bool FDown = false;
    bool FFocused = false;
    TAlphaButtonAccessible* FAccessible = nullptr; // one reference, held until the button dies
    RECT FLastCaptionRect{};
};

} // namespace qmo
