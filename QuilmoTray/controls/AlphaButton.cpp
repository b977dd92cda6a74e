/*
 * Paints a graphic button. Paint picks the picture for the current mouse, focus and enabled state,
 * draws it, then the caption. The caption is either drawn straight with GDI (TextTransparent) or
 * drawn black on white into a mask that ColorizeMask turns into a coloured bitmap with alpha,
 * which is blended onto the button. Those coloured bitmaps are kept in a process-wide cache so
 * that repeated paints skip the mask. Mouse events set the hot and pressed flags and invalidate.
 */
#include "controls/AlphaButton.h"

#include "controls/AlphaButtonAccessible.h"
#include "controls/AlphaPixels.h"
#include "ui/SourceDC.h"

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace qmo {

namespace {

// Coloured captions, kept for the life of the program: the menu draws the same captions in the
// same fonts and colours at every opening, and making one (text into a mask, the mask into colour)
// is most of a button's painting. Bounded: a program with other captions makes new ones. Kept by
// the colour a system colour stands for at the time, so a change of the system's colours (high
// contrast, say) is drawn in the new ones.
class TCaptionCache {
public:
    // The \x1 separators keep the text and the font name from running together, so ("ab", "c") and
    // ("a", "bc") give different keys; the colour is keyed by its RGB value.
    static std::wstring Key(const std::wstring& text, const TFont& font, TColor color, int width, int height) {
        return text + L'\x1' + font.Name() + L'\x1' + std::to_wstring(font.Height()) + (font.Bold() ? L"b" : L"n") +
            std::to_wstring(static_cast<unsigned long>(ColorToRGB(color))) + L'x' + std::to_wstring(width) + L'x' +
            std::to_wstring(height);
    }
    HBITMAP Find(const std::wstring& key) const {
        auto found = FBitmaps.find(key);
        return found == FBitmaps.end() ? nullptr : found->second.Get();
    }
    HBITMAP Add(const std::wstring& key, HBITMAP bitmap) {
        // At 128 entries everything is dropped before the new bitmap goes in, which bounds the
        // cache without tracking use.
        if (FBitmaps.size() >= 128) FBitmaps.clear();
        qmo::TGdiBitmap& kept = FBitmaps[key];
        kept.Reset(bitmap);
        return kept.Get();
    }

private:
    std::map<std::wstring, qmo::TGdiBitmap> FBitmaps;
};

TCaptionCache& CaptionCache() {
    // Created on the heap and never deleted, so the cache and its bitmaps last until the process
    // ends.
    static auto* cache = new TCaptionCache;
    return *cache;
}

} // namespace

HBITMAP ColorizeMask(HBITMAP mask, TColor color) {
    BITMAP info{};
    if (!mask || !::GetObjectW(mask, sizeof(info), &info) || info.bmWidth <= 0 || info.bmHeight <= 0) return nullptr;
    const int w = info.bmWidth, h = info.bmHeight;
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = -h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 24;
    bi.bmiHeader.biCompression = BI_RGB;
    // 24-bit rows are padded to four bytes: a 5-pixel row is 15 bytes, stored in 16.
    const size_t stride = (static_cast<size_t>(w) * 3 + 3) & ~size_t{3};
    std::vector<uint8_t> maskBits(stride * h);
    qmo::TWindowDC screen;
    // The mask is read back as top-down 24-bit whatever its own format, which is the layout and
    // stride ColorizeMaskPixels is given.
    if (!::GetDIBits(screen.Get(), mask, 0, static_cast<UINT>(h), maskBits.data(), &bi, DIB_RGB_COLORS)) return nullptr;
    const COLORREF rgb = ColorToRGB(color);
    std::vector<uint8_t> pixels =
        ColorizeMaskPixels(maskBits.data(), w, h, stride, GetRValue(rgb), GetGValue(rgb), GetBValue(rgb));
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP out = ::CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (out && bits) std::memcpy(bits, pixels.data(), pixels.size());
    return out;
}

TAlphaButton::TAlphaButton() { FStretched = true; }

TAlphaButton::~TAlphaButton() {
    // Detached before the release, so a reader still holding the object no longer reaches this
    // button, and clicks it has queued are dropped.
    if (FAccessible) {
        FAccessible->Detach();
        FAccessible->Release();
    }
}

void TAlphaButton::SetFocused(bool focused) {
    if (focused == FFocused) return;
    FFocused = focused;
    Invalidate();
}

IAccessible* TAlphaButton::Accessible() {
    // Made on first request; the button keeps that reference, and each caller gets its own through
    // AddRef.
    if (!FAccessible) FAccessible = new TAlphaButtonAccessible(*this);
    FAccessible->AddRef();
    return FAccessible;
}

void TAlphaButton::SetCaption(const std::wstring& caption) {
    if (caption == FCaption) return;
    FCaption = caption;
    Invalidate();
}

void TAlphaButton::SetCaptionAlign(TAlphaCaptionAlign align) {
    if (align == FCaptionAlign) return;
    FCaptionAlign = align;
    Invalidate();
}

void TAlphaButton::SetCaptionBorder(TColor color) {
    if (color == FCaptionBorder) return;
    FCaptionBorder = color;
    Invalidate();
}

void TAlphaButton::SetEdgeMargins(const TRectObject& margins) {
    FEdgeMargins.Assign(margins);
    Invalidate();
}

void TAlphaButton::SetImageNameHot(const std::wstring& name) {
    if (name == FImageNameHot) return;
    FImageNameHot = name;
    UpdateImages();
}

void TAlphaButton::SetImageNameDown(const std::wstring& name) {
    if (name == FImageNameDown) return;
    FImageNameDown = name;
    UpdateImages();
}

void TAlphaButton::SetImageNameDisabledHot(const std::wstring& name) {
    if (name == FImageNameDisabledHot) return;
    FImageNameDisabledHot = name;
    UpdateImages();
}

void TAlphaButton::UpdateImages() {
    // All three pictures are resolved again whichever name changed, then the base resolves its
    // own.
    FImageHot = Resolve(FImageNameHot);
    FImageDown = Resolve(FImageNameDown);
    FImageDisabledHot = Resolve(FImageNameDisabledHot);
    TAlphaImage::UpdateImages();
}

void TAlphaButton::Paint(HDC dc) {
    ::SetBkColor(dc, ColorToRGB(Color));
    TAlphaBitmapImage* picture = FImage;
    std::wstring name = FImageName;
    // The first match wins: when enabled, pressed beats hot or focused; when disabled,
    // disabled-and-hot beats disabled. An enabled, pressed button with no down picture shows the
    // normal picture, not the hot one. Any state without its picture falls back to FImage.
    if (Enabled()) {
        if (FDown) {
            if (FImageDown) {
                picture = FImageDown;
                name = FImageNameDown;
            }
        } else if ((FHot || FFocused) && FImageHot) {
            picture = FImageHot;
            name = FImageNameHot;
        }
    } else if (FHot && FImageDisabledHot) {
        picture = FImageDisabledHot;
        name = FImageNameDisabledHot;
    } else if (FImageDisabled) {
        picture = FImageDisabled;
        name = FImageNameDisabled;
    }
    // Set from the same branch as the picture, so it names whichever picture is drawn, including
    // the FImage fallback.
    FCurrentImage = name;
    DrawPicture(dc, picture);
    DrawCaption(dc);
    if (OnPaint) OnPaint(dc);
}

void TAlphaButton::DrawCaption(HDC dc) {
    if (FCaption.empty()) return;
    const TRectObject m = FEdgeMargins.Empty() ? TRectObject{} : FEdgeMargins;
    RECT r = ClientRect();
    if (PushCaption && FDown) ::OffsetRect(&r, 1, 1);
    r.left += m.Left;
    r.top += m.Top;
    r.right -= m.Right;
    r.bottom -= m.Bottom;
    UINT format = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX;
    format |= FCaptionAlign == TAlphaCaptionAlign::Center ? DT_CENTER
        : FCaptionAlign == TAlphaCaptionAlign::Left       ? DT_LEFT
                                                          : DT_RIGHT;
    const int length = static_cast<int>(FCaption.size());
    qmo::TSelectObject font(dc, Font.Handle());

    // Direct mode: the border copy is drawn first, one pixel down and right, then the text over it
    // in the font colour. When disabled, the disabled colour stays set and no border is drawn.
    if (TextTransparent) {
        ::SetBkMode(dc, TRANSPARENT);
        if (!Enabled()) ::SetTextColor(dc, ColorToRGB(FDisabledFontColor));
        if (FDown && PushCaption) ::OffsetRect(&r, 1, 1);
        if (FCaptionBorder != clNone && Enabled()) {
            ::SetTextColor(dc, ColorToRGB(FCaptionBorder));
            ::OffsetRect(&r, 1, 1);
            ::DrawTextW(dc, FCaption.c_str(), length, &r, format);
            ::OffsetRect(&r, -1, -1);
        }
        if (Enabled()) ::SetTextColor(dc, ColorToRGB(Font.Color()));
        ::DrawTextW(dc, FCaption.c_str(), length, &r, format);
        FLastCaptionRect = r;
        return;
    }

    // Mask mode: black text on white in a 24-bit bitmap, turned into colour with alpha.
    ::DrawTextW(dc, FCaption.c_str(), length, &r, format | DT_CALCRECT);
    const int w = r.right - r.left, h = r.bottom - r.top;
    // Centred between the margins: with Height 24, top and bottom margins of 2 and a 16-pixel
    // caption, top = (24 - 4 - 16) / 2 + 2 = 4.
    const int top = (Height() - m.Top - m.Bottom - h) / 2 + m.Top;
    int left = m.Left;
    if (FCaptionAlign == TAlphaCaptionAlign::Center) left = (Width() - m.Left - m.Right - w) / 2 + m.Left;
    else if (FCaptionAlign == TAlphaCaptionAlign::Right) left = Width() - m.Right - w;
    RECT t{0, 0, w, h};
    if (FDown && PushCaption) ::OffsetRect(&t, 1, 1);
    if (t.right + 1 <= 0 || t.bottom + 1 <= 0) return;

    // One pixel larger than the text, so the one-pixel push still fits inside the mask.
    const int maskWidth = t.right + 1, maskHeight = t.bottom + 1;
    qmo::TGdiBitmap mask;
    // The mask is made only when a colour of it is not kept yet.
    auto makeMask = [&]() -> bool {
        // The mask is made at most once per call and shared by the border and text colours, and
        // not at all when both colours are cached.
        if (mask) return true;
        qmo::TMemoryDC maskDC(::CreateCompatibleDC(dc));
        BITMAPINFO bi{};
        bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
        bi.bmiHeader.biWidth = maskWidth;
        bi.bmiHeader.biHeight = -maskHeight;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 24;
        void* bits = nullptr;
        mask.Reset(::CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0));
        if (!maskDC || !mask) return false;
        qmo::TSelectObject selMask(maskDC.Get(), mask.Get());
        // White background: once colourised, white becomes fully transparent and the black text
        // opaque.
        RECT all{0, 0, maskWidth, maskHeight};
        ::FillRect(maskDC.Get(), &all, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
        qmo::TSelectObject selFont(maskDC.Get(), Font.Handle());
        ::SetBkMode(maskDC.Get(), TRANSPARENT);
        ::SetTextColor(maskDC.Get(), RGB(0, 0, 0));
        // Grey-scale anti-aliasing only: the mask is read through its red byte.
        ::DrawTextW(maskDC.Get(), FCaption.c_str(), length, &t, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_NOCLIP);
        ::GdiFlush();
        return true;
    };
    const BLENDFUNCTION fn{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    auto blend = [&](TColor color, int x, int y) {
        const std::wstring key = TCaptionCache::Key(FCaption, Font, color, maskWidth, maskHeight);
        HBITMAP coloured = CaptionCache().Find(key);
        if (!coloured) {
            if (!makeMask()) return;
            HBITMAP made = ColorizeMask(mask.Get(), color);
            if (!made) return;
            coloured = CaptionCache().Add(key, made);
        }
        const TSourceDC src(coloured);
        if (!src) return;
        ::GdiAlphaBlend(dc, x, y, maskWidth, maskHeight, src.Get(), 0, 0, maskWidth, maskHeight, fn);
    };
    // The border goes first, one pixel down and right, so the text is blended over it.
    if (FCaptionBorder != clNone && Enabled()) blend(FCaptionBorder, left + 1, top + 1);
    blend(Enabled() ? Font.Color() : FDisabledFontColor, left, top);
    // The mask's rectangle in button coordinates, including the push offset.
    FLastCaptionRect = {left + t.left, top + t.top, left + t.right, top + t.bottom};
}

void TAlphaButton::MouseEnter() {
    FHot = true;
    Invalidate();
    TAlphaImage::MouseEnter();
}

void TAlphaButton::MouseLeave() {
    FHot = false;
    Invalidate();
    TAlphaImage::MouseLeave();
}

void TAlphaButton::MouseDown(TMouseButton button, UINT keys, int x, int y) {
    TAlphaImage::MouseDown(button, keys, x, y);
    // Pressed by the left button, or by any button while the left one is held.
    if (button == TMouseButton::Left || (keys & MK_LBUTTON)) {
        FDown = true;
        Invalidate();
    }
}

void TAlphaButton::MouseUp(TMouseButton button, UINT keys, int x, int y) {
    // The release of any button clears the pressed state.
    FDown = false;
    Invalidate();
    TAlphaImage::MouseUp(button, keys, x, y);
}

} // namespace qmo
