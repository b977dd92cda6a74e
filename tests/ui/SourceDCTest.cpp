/*
 * Checks that TSourceDC selects a bitmap into a memory DC for copying from and gives the bitmap
 * back when it goes out of scope. MakeBitmap builds coloured 4 x 4 DIBs. CopyFirstPixel blits a
 * source onto a TTarget and reads back one pixel. One use after another gets the same DC handle,
 * while two uses alive at once get different ones.
 */
#include "ui/SourceDC.h"
#include "ui/BufferedPaint.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>

using namespace qmo;

namespace {

// A 4 x 4 top-down 32-bit DIB section filled with one colour; `pixels` points at its bits.
HBITMAP MakeBitmap(uint32_t colour, uint32_t** pixels) {
    void* bits = nullptr;
    HBITMAP bitmap = CreateDib32(4, 4, &bits);
    // Callers check the returned bitmap, so a failed DIB leaves `pixels` unset rather than written
    // through.
    if (!bitmap) return nullptr;
    *pixels = static_cast<uint32_t*>(bits);
    // Fills all 16 pixels, so whichever pixel a copy reads gives the colour.
    for (int i = 0; i < 16; ++i) (*pixels)[i] = colour;
    return bitmap;
}

// Copies a 4 x 4 source onto the target and returns the target's first pixel.
uint32_t CopyFirstPixel(HDC source, HDC target, const uint32_t* targetPixels) {
    ::BitBlt(target, 0, 0, 4, 4, source, 0, 0, SRCCOPY);
    ::GdiFlush();
    // The GdiFlush above makes the batched BitBlt finish before the bits are read. The mask drops
    // the top byte, so only 0xRRGGBB is compared.
    return targetPixels[0] & 0xFFFFFF;
}

// Member order matters: Pixels must exist before MakeBitmap writes it, and Dc before Select uses
// it. Destruction runs in reverse, so the bitmap is deselected before the DC and bitmap are freed.
struct TTarget {
    uint32_t* Pixels = nullptr;
    qmo::TGdiBitmap Bitmap{MakeBitmap(0, &Pixels)};
    qmo::TMemoryDC Dc{::CreateCompatibleDC(nullptr)};
    qmo::TSelectObject Select{Dc.Get(), Bitmap.Get()};
};

TEST(SourceDCTest, EachUseCopiesItsOwnBitmapAndGivesItBack) {
    TTarget target;
    uint32_t *red = nullptr, *blue = nullptr;
    qmo::TGdiBitmap redBitmap(MakeBitmap(0xFF0000, &red)), blueBitmap(MakeBitmap(0x0000FF, &blue));
    ASSERT_TRUE(redBitmap && blueBitmap && target.Bitmap && target.Dc);

    HDC first = nullptr;
    {
        const TSourceDC source(redBitmap.Get());
        ASSERT_TRUE(source);
        // Kept so that the second use can be compared with the DC handle of the first.
        first = source.Get();
        EXPECT_EQ(0xFF0000u, CopyFirstPixel(source.Get(), target.Dc.Get(), target.Pixels));
    }
    {
        // The thread's DC again, now with the other bitmap.
        const TSourceDC source(blueBitmap.Get());
        ASSERT_TRUE(source);
        EXPECT_EQ(first, source.Get());
        EXPECT_EQ(0x0000FFu, CopyFirstPixel(source.Get(), target.Dc.Get(), target.Pixels));
    }
    // Given back: the bitmap can go into another DC.
    qmo::TMemoryDC other(::CreateCompatibleDC(nullptr));
    // A GDI bitmap can be selected into only one DC at a time, so this select succeeds only if
    // TSourceDC deselected the red bitmap.
    HGDIOBJ previous = ::SelectObject(other.Get(), redBitmap.Get());
    EXPECT_TRUE(previous != nullptr && previous != HGDI_ERROR);
    ::SelectObject(other.Get(), previous);

    // A null bitmap gives a TSourceDC that tests false.
    EXPECT_FALSE(TSourceDC(nullptr));
}

TEST(SourceDCTest, TwoAtOnceHaveTheirOwnDCs) {
    TTarget target;
    uint32_t *red = nullptr, *blue = nullptr;
    qmo::TGdiBitmap redBitmap(MakeBitmap(0xFF0000, &red)), blueBitmap(MakeBitmap(0x0000FF, &blue));
    const TSourceDC outer(redBitmap.Get());
    const TSourceDC inner(blueBitmap.Get());
    ASSERT_TRUE(outer && inner);
    // One DC holds one bitmap, so a nested use needs its own DC.
    EXPECT_NE(outer.Get(), inner.Get());
    EXPECT_EQ(0x0000FFu, CopyFirstPixel(inner.Get(), target.Dc.Get(), target.Pixels));
    // The outer source still copies red after the inner one took blue, so the inner use did not
    // take over the outer DC.
    EXPECT_EQ(0xFF0000u, CopyFirstPixel(outer.Get(), target.Dc.Get(), target.Pixels));
}

} // namespace
