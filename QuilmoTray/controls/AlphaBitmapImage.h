// One named picture of a TAlphaBitmapList: a top-down 32-bit DIB section of premultiplied
// blue-green-red-alpha pixels, the form AlphaBlend takes, and its inner rectangle for frame
// stretching.
//
// The program's pictures are RT_RCDATA resources that the build makes of our PNG artwork
// (tools/png-to-bgra.py): width and height as 32-bit little-endian numbers, then the pixels, rows
// top-down, already premultiplied. They are copied into the bitmap as they are, so the program
// carries no picture decoder.
//
// Owns its bitmap from loading until the picture is replaced or the image dies. Owned by its
// TAlphaBitmapImages collection, or a local of its user. User-interface thread only.
#pragma once

#include "controls/RectObject.h"
#include "UniqueHandle.h"

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace qmo {

class TAlphaBitmapImages;

enum class TAlphaStretchStyle { Normal, Frame };

class TAlphaBitmapImage {
public:
    explicit TAlphaBitmapImage(TAlphaBitmapImages* collection = nullptr);
    TAlphaBitmapImage(const TAlphaBitmapImage&) = delete;
    TAlphaBitmapImage& operator=(const TAlphaBitmapImage&) = delete;

    // Copies ClientRect, the picture, Name and StrectchStyle.
    void Assign(const TAlphaBitmapImage& source);

    TRectObject ClientRect;
    TAlphaStretchStyle StrectchStyle = TAlphaStretchStyle::Normal;
    [[nodiscard]] const std::wstring& Name() const noexcept { return FName; }
    void SetName(std::wstring name);

    // The picture from the pixel resource `name`; false, and no picture, when the resource is
    // missing, its size is 0 or above 16384 either way, or it does not hold exactly the pixels
    // its header announces.
    [[nodiscard]] bool LoadPixelResource(HMODULE module, const wchar_t* name);
    // Premultiplied pixels, rows top-down (tests, generated pictures); no picture when the size
    // is empty or there are fewer than width x height x 4 bytes.
    void SetPixels(int width, int height, const std::vector<uint8_t>& bgra);
    [[nodiscard]] bool HasPicture() const noexcept { return static_cast<bool>(FBitmap); }
    [[nodiscard]] int Width() const noexcept { return FWidth; }
    [[nodiscard]] int Height() const noexcept { return FHeight; }

    // The bitmap; null without picture.
    [[nodiscard]] HBITMAP GetBitmap() const noexcept { return FBitmap.Get(); }
    // Its pixels, rows top-down; null without picture.
    [[nodiscard]] const uint8_t* Pixels() const noexcept { return FPixels; }

    void Draw(HDC dc, int x, int y, bool useAlpha);
    void StretchDraw(HDC dc, int x, int y, int width, int height, bool useAlpha);
    void DrawPart(HDC dc, int x, int y, int w, int h, int sx, int sy, int sw, int sh, bool useAlpha);

private:
    void Changed();
    // A new picture of width x height from `size` bytes of pixels; false, and no picture, when
    // they do not fit.
    [[nodiscard]] bool MakeBitmap(int width, int height, const uint8_t* pixels, uint64_t size);

    TAlphaBitmapImages* FCollection;
    std::wstring FName;
    int FWidth = 0, FHeight = 0;
    qmo::TGdiBitmap FBitmap;
    uint8_t* FPixels = nullptr; // the bitmap's own
};

} // namespace qmo
