// One named picture of a TAlphaBitmapList: the picture (normally a PNG), its inner rectangle for
// frame stretching, and the 32-bit premultiplied bitmap prepared from it on first use and cached
// until the picture or AlphaPremultiply changes.
//
// Owned by its TAlphaBitmapImages collection; user-interface thread only.
#pragma once

#include "controls/RectObject.h"
#include "UniqueHandle.h"

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

class TAlphaBitmapImages;

enum TAlphaStretchStyle { assNormal, assFrame };

class TAlphaBitmapImage {
public:
    explicit TAlphaBitmapImage(TAlphaBitmapImages* collection = nullptr);
    TAlphaBitmapImage(const TAlphaBitmapImage&) = delete;
    TAlphaBitmapImage& operator=(const TAlphaBitmapImage&) = delete;

    // Copies ClientRect, Picture, Name and StrectchStyle.
    void Assign(const TAlphaBitmapImage& source);

    [[nodiscard]] bool AlphaPremultiply() const noexcept { return FAlphaPremultiply; }
    void SetAlphaPremultiply(bool value);
    TRectObject ClientRect;
    TAlphaStretchStyle StrectchStyle = assNormal;
    [[nodiscard]] const std::wstring& Name() const noexcept { return FName; }
    void SetName(std::wstring name);

    // The picture. A PNG is decoded at once and kept as straight 32-bit pixels; false, and no
    // picture, when the data is not a sound PNG.
    [[nodiscard]] bool LoadPng(const void* data, size_t size);
    [[nodiscard]] bool LoadPngResource(HMODULE module, const wchar_t* name);
    // A picture that is not a PNG: its bitmap form, copied as it is (bitsPerPixel 32 or 24; rows
    // top-down, blue-green-red(-alpha), 24-bit rows padded to 4 bytes).
    void SetBitmap(int width, int height, int bitsPerPixel, std::vector<uint8_t> pixels);
    // Straight 32-bit pixels treated as a decoded PNG (tests, generated pictures).
    void SetPngPixels(int width, int height, std::vector<uint8_t> bgra);
    void ClearPicture();
    [[nodiscard]] bool HasPicture() const noexcept { return FWidth > 0 && FHeight > 0; }
    [[nodiscard]] int Width() const noexcept { return FWidth; }
    [[nodiscard]] int Height() const noexcept { return FHeight; }

    // The prepared bitmap (a top-down DIB section), prepared now when needed; null without picture.
    HBITMAP GetBitmap();
    [[nodiscard]] bool Is32Bit() const noexcept { return FPreparedBits == 32; }
    // The prepared pixels (after GetBitmap), rows top-down.
    [[nodiscard]] const uint8_t* PreparedPixels() const noexcept { return FPreparedPixels; }

    void Draw(HDC dc, int x, int y, bool useAlpha);
    void StretchDraw(HDC dc, int x, int y, int width, int height, bool useAlpha);
    void DrawPart(HDC dc, int x, int y, int w, int h, int sx, int sy, int sw, int sh, bool useAlpha);

private:
    void Changed();

    TAlphaBitmapImages* FCollection;
    std::wstring FName;
    bool FAlphaPremultiply = false;
    bool FIsPng = false;
    int FWidth = 0, FHeight = 0, FBitsPerPixel = 0;
    std::vector<uint8_t> FPixels;
    qmo::TGdiBitmap FPrepared;
    uint8_t* FPreparedPixels = nullptr;
    int FPreparedBits = 0;
    bool FValid = false;
};
