#include "controls/AlphaBitmapImage.h"

#include "controls/AlphaBitmapImages.h"
#include "controls/AlphaPixels.h"
#include "ui/PngImage.h"
#include "ui/SourceDC.h"

#include <cstring>

TAlphaBitmapImage::TAlphaBitmapImage(TAlphaBitmapImages* collection) : FCollection(collection) {}

void TAlphaBitmapImage::Assign(const TAlphaBitmapImage& source) {
    ClientRect = source.ClientRect;
    FIsPng = source.FIsPng;
    FWidth = source.FWidth;
    FHeight = source.FHeight;
    FBitsPerPixel = source.FBitsPerPixel;
    FPixels = source.FPixels;
    FValid = false;
    StrectchStyle = source.StrectchStyle;
    SetName(source.FName);
}

void TAlphaBitmapImage::SetAlphaPremultiply(bool value) {
    FAlphaPremultiply = value;
    FValid = false;
}

void TAlphaBitmapImage::SetName(std::wstring name) {
    if (name == FName) return;
    FName = std::move(name);
    Changed();
}

void TAlphaBitmapImage::Changed() {
    if (FCollection) FCollection->Changed();
}

bool TAlphaBitmapImage::LoadPng(const void* data, size_t size) {
    ClearPicture();
    TPngImage png;
    if (!png.LoadFromMemory(data, size)) return false;
    const int width = png.Width(), height = png.Height();
    SetPngPixels(width, height, png.TakePixels());
    return true;
}

bool TAlphaBitmapImage::LoadPngResource(HMODULE module, const wchar_t* name) {
    HRSRC info = ::FindResourceW(module, name, reinterpret_cast<LPCWSTR>(RT_RCDATA));
    if (!info) return false;
    HGLOBAL res = ::LoadResource(module, info);
    const void* data = res ? ::LockResource(res) : nullptr;
    return data && LoadPng(data, ::SizeofResource(module, info));
}

void TAlphaBitmapImage::SetBitmap(int width, int height, int bitsPerPixel, std::vector<uint8_t> pixels) {
    const size_t stride =
        bitsPerPixel == 32 ? static_cast<size_t>(width) * 4 : ((static_cast<size_t>(width) * 3 + 3) & ~size_t{3});
    if (width <= 0 || height <= 0 || (bitsPerPixel != 32 && bitsPerPixel != 24) || pixels.size() < stride * height) {
        ClearPicture();
        return;
    }
    FIsPng = false;
    FWidth = width;
    FHeight = height;
    FBitsPerPixel = bitsPerPixel;
    FPixels = std::move(pixels);
    FValid = false;
}

void TAlphaBitmapImage::SetPngPixels(int width, int height, std::vector<uint8_t> bgra) {
    if (width <= 0 || height <= 0 || bgra.size() < static_cast<size_t>(width) * height * 4) {
        ClearPicture();
        return;
    }
    FIsPng = true;
    FWidth = width;
    FHeight = height;
    FBitsPerPixel = 32;
    FPixels = std::move(bgra);
    FValid = false;
}

void TAlphaBitmapImage::ClearPicture() {
    FIsPng = false;
    FWidth = FHeight = FBitsPerPixel = 0;
    FPixels.clear();
    FValid = false;
}

HBITMAP TAlphaBitmapImage::GetBitmap() {
    if (FValid && FPrepared) return FPrepared.Get();
    FPrepared.Reset();
    FPreparedPixels = nullptr;
    FPreparedBits = 0;
    if (!HasPicture()) return nullptr;

    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
    bi.bmiHeader.biWidth = FWidth;
    bi.bmiHeader.biHeight = -FHeight;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = static_cast<WORD>(FBitsPerPixel);
    bi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    FPrepared.Reset(::CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!FPrepared || !bits) {
        FPrepared.Reset();
        return nullptr;
    }
    auto* pixels = static_cast<uint8_t*>(bits);
    std::memcpy(pixels, FPixels.data(), FPixels.size());
    const size_t count = static_cast<size_t>(FWidth) * FHeight;
    if (FIsPng) PremultiplyStraightPixels(pixels, count);
    if (FAlphaPremultiply && FBitsPerPixel == 32) MultiplyColoursByAlpha(pixels, count);
    FPreparedPixels = pixels;
    FPreparedBits = FBitsPerPixel;
    FValid = true;
    return FPrepared.Get();
}

void TAlphaBitmapImage::Draw(HDC dc, int x, int y, bool useAlpha) {
    DrawPart(dc, x, y, FWidth, FHeight, 0, 0, FWidth, FHeight, useAlpha);
}

void TAlphaBitmapImage::StretchDraw(HDC dc, int x, int y, int width, int height, bool useAlpha) {
    DrawPart(dc, x, y, width, height, 0, 0, FWidth, FHeight, useAlpha);
}

void TAlphaBitmapImage::DrawPart(HDC dc, int x, int y, int w, int h, int sx, int sy, int sw, int sh, bool useAlpha) {
    HBITMAP bitmap = GetBitmap();
    if (!bitmap) return;
    const TSourceDC source(bitmap);
    if (!source) return;
    const bool blend = Is32Bit() && useAlpha;
    const BLENDFUNCTION fn{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    auto blit = [&](const TFrameTile& t) {
        if (t.DW <= 0 || t.DH <= 0 || t.SW <= 0 || t.SH <= 0) return;
        if (blend) {
            ::GdiAlphaBlend(dc, t.DX, t.DY, t.DW, t.DH, source.Get(), t.SX, t.SY, t.SW, t.SH, fn);
        } else {
            ::SetStretchBltMode(dc, COLORONCOLOR);
            ::StretchBlt(dc, t.DX, t.DY, t.DW, t.DH, source.Get(), t.SX, t.SY, t.SW, t.SH, SRCCOPY);
        }
    };
    if (StrectchStyle == assNormal || ClientRect.Empty()) {
        blit({x, y, w, h, sx, sy, sw, sh});
        return;
    }
    for (const TFrameTile& tile :
         FrameTiles(x, y, w, h, sx, sy, sw, sh, ClientRect.Left, ClientRect.Top, ClientRect.Right, ClientRect.Bottom))
        blit(tile);
}
