/*
 * Holds one picture as a top-down 32-bit DIB section and draws it. Every way of setting a picture
 * (a resource, raw pixels, or Assign from another image) goes through MakeBitmap, which drops the
 * old bitmap first, so a failed load leaves no picture rather than the previous one. Draw and
 * StretchDraw call DrawPart over the whole picture; DrawPart blits once, or in Frame style blits
 * each tile FrameTiles gives for ClientRect. Name changes are reported to the owning collection,
 * when there is one.
 */
#include "controls/AlphaBitmapImage.h"

#include "controls/AlphaBitmapImages.h"
#include "controls/AlphaPixels.h"
#include "ui/SourceDC.h"

#include <cstring>

namespace qmo {

namespace {

// Larger pictures are refused: none of ours comes near, and it bounds what a damaged header can ask for.
constexpr uint32_t kMaxDimension = 16384;
// Width and height, four bytes each, come before the pixels.
constexpr size_t kHeaderBytes = 8;

uint32_t ReadLittle32(const uint8_t* p) {
    // Built byte by byte, so the result is the same whatever the alignment of p or the host's byte
    // order.
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
        static_cast<uint32_t>(p[3]) << 24;
}

} // namespace

TAlphaBitmapImage::TAlphaBitmapImage(TAlphaBitmapImages* collection) : FCollection(collection) {}

void TAlphaBitmapImage::Assign(const TAlphaBitmapImage& source) {
    ClientRect = source.ClientRect;
    // A source without a picture passes null and size 0, so this image loses its picture too;
    // copying onto itself is skipped because MakeBitmap would free the very pixels it copies from.
    if (&source != this)
        (void)MakeBitmap(source.FWidth, source.FHeight, source.FPixels,
                         source.FPixels ? static_cast<uint64_t>(source.FWidth) * source.FHeight * 4 : 0);
    StrectchStyle = source.StrectchStyle;
    SetName(source.FName);
}

void TAlphaBitmapImage::SetName(std::wstring name) {
    if (name == FName) return;
    FName = std::move(name);
    Changed();
}

void TAlphaBitmapImage::Changed() {
    if (FCollection) FCollection->Changed();
}

bool TAlphaBitmapImage::LoadPixelResource(HMODULE module, const wchar_t* name) {
    HRSRC info = ::FindResourceW(module, name, reinterpret_cast<LPCWSTR>(RT_RCDATA));
    HGLOBAL res = info ? ::LoadResource(module, info) : nullptr;
    const auto* data = static_cast<const uint8_t*>(res ? ::LockResource(res) : nullptr);
    const DWORD size = info ? ::SizeofResource(module, info) : 0;
    if (!data || size < kHeaderBytes) return MakeBitmap(0, 0, nullptr, 0);
    const uint32_t width = ReadLittle32(data), height = ReadLittle32(data + 4);
    // The pixel bytes must match the header exactly: a 2 x 3 picture needs 24 pixel bytes, so the
    // resource must be 32 bytes long, and 31 or 33 is refused. The product is taken in 64 bits.
    if (width == 0 || height == 0 || width > kMaxDimension || height > kMaxDimension ||
        size - kHeaderBytes != static_cast<uint64_t>(width) * height * 4)
        return MakeBitmap(0, 0, nullptr, 0);
    return MakeBitmap(static_cast<int>(width), static_cast<int>(height), data + kHeaderBytes, size - kHeaderBytes);
}

void TAlphaBitmapImage::SetPixels(int width, int height, const std::vector<uint8_t>& bgra) {
    (void)MakeBitmap(width, height, bgra.data(), bgra.size());
}

bool TAlphaBitmapImage::MakeBitmap(int width, int height, const uint8_t* pixels, uint64_t size) {
    FBitmap.Reset();
    FPixels = nullptr;
    FWidth = FHeight = 0;
    // Everything is cleared before the checks, so every false return leaves no picture. Bytes
    // beyond width x height x 4 are accepted and ignored.
    if (width <= 0 || height <= 0 || !pixels || size < static_cast<uint64_t>(width) * height * 4) return false;

    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
    bi.bmiHeader.biWidth = width;
    // A negative height makes the DIB top-down, matching the row order of the incoming pixels.
    bi.bmiHeader.biHeight = -height;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    FBitmap.Reset(::CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!FBitmap || !bits) {
        FBitmap.Reset();
        return false;
    }
    FPixels = static_cast<uint8_t*>(bits);
    std::memcpy(FPixels, pixels, static_cast<size_t>(width) * height * 4);
    FWidth = width;
    FHeight = height;
    return true;
}

void TAlphaBitmapImage::Draw(HDC dc, int x, int y, bool useAlpha) {
    DrawPart(dc, x, y, FWidth, FHeight, 0, 0, FWidth, FHeight, useAlpha);
}

void TAlphaBitmapImage::StretchDraw(HDC dc, int x, int y, int width, int height, bool useAlpha) {
    DrawPart(dc, x, y, width, height, 0, 0, FWidth, FHeight, useAlpha);
}

void TAlphaBitmapImage::DrawPart(HDC dc, int x, int y, int w, int h, int sx, int sy, int sw, int sh, bool useAlpha) {
    if (!FBitmap) return;
    const TSourceDC source(FBitmap.Get());
    if (!source) return;
    // Per-pixel alpha at full constant opacity, which expects the premultiplied pixels this image
    // keeps.
    const BLENDFUNCTION fn{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    auto blit = [&](const TFrameTile& t) {
        // Empty tiles are skipped rather than handed to GDI.
        if (t.DW <= 0 || t.DH <= 0 || t.SW <= 0 || t.SH <= 0) return;
        if (useAlpha) {
            ::GdiAlphaBlend(dc, t.DX, t.DY, t.DW, t.DH, source.Get(), t.SX, t.SY, t.SW, t.SH, fn);
        } else {
            ::SetStretchBltMode(dc, COLORONCOLOR);
            ::StretchBlt(dc, t.DX, t.DY, t.DW, t.DH, source.Get(), t.SX, t.SY, t.SW, t.SH, SRCCOPY);
        }
    };
    // Frame style needs a ClientRect; without one it draws like Normal, as a single stretch of the
    // source rectangle.
    if (StrectchStyle == TAlphaStretchStyle::Normal || ClientRect.Empty()) {
        blit({x, y, w, h, sx, sy, sw, sh});
        return;
    }
    for (const TFrameTile& tile :
         FrameTiles(x, y, w, h, sx, sy, sw, sh, ClientRect.Left, ClientRect.Top, ClientRect.Right, ClientRect.Bottom))
        blit(tile);
}

} // namespace qmo
