// The PNG picture against GDI+ as the reference decoder, over the pictures tools/make-png-fixtures.py
// writes (linked in as PNG_GOOD and PNG_BAD resources) and the start menu's own artwork (RCDATA).
#include "ui/PngImage.h"
#include "UniqueHandle.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>
#include <shlwapi.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// One resource: its name narrowed to char for trace messages, and its raw bytes.
struct TFixture {
    std::string Name;
    std::vector<uint8_t> Bytes;
};

// Gathers every resource of the given type from the executable's own module. Resources with
// numeric ids are skipped, and the captureless callback passes results back through param.
std::vector<TFixture> Fixtures(const wchar_t* type) {
    std::vector<TFixture> fixtures;
    ::EnumResourceNamesW(
        nullptr, type,
        [](HMODULE module, LPCWSTR type, LPWSTR name, LONG_PTR param) -> BOOL {
            if (IS_INTRESOURCE(name)) return TRUE;
            HRSRC info = ::FindResourceW(module, name, type);
            const auto* data = static_cast<const uint8_t*>(::LockResource(::LoadResource(module, info)));
            std::string narrow;
            // Each wchar_t is truncated to char, so only names whose characters fit in a char stay
            // readable.
            for (const wchar_t* c = name; *c; ++c) narrow += static_cast<char>(*c);
            reinterpret_cast<std::vector<TFixture>*>(param)->push_back(
                {narrow, std::vector<uint8_t>(data, data + ::SizeofResource(module, info))});
            return TRUE;
        },
        reinterpret_cast<LONG_PTR>(&fixtures));
    return fixtures;
}

struct TDecoded {
    int Width = 0, Height = 0;
    std::vector<uint8_t> Pixels;
};

// What GDI+ hands out for the same bytes: LockBits in 32bppARGB, rows top-down.
std::optional<TDecoded> DecodeWithGdiplus(const std::vector<uint8_t>& bytes) {
    // GDI+ is started once, on the first call; if that start fails, every later call returns
    // nullopt.
    static const bool started = [] {
        Gdiplus::GdiplusStartupInput input;
        ULONG_PTR token = 0;
        return Gdiplus::GdiplusStartup(&token, &input, nullptr) == Gdiplus::Ok;
    }();
    if (!started) return std::nullopt;
    auto stream = qmo::TComPtr<IStream>::Attach(::SHCreateMemStream(bytes.data(), static_cast<UINT>(bytes.size())));
    Gdiplus::GpBitmap* bitmap = nullptr;
    if (!stream || Gdiplus::DllExports::GdipCreateBitmapFromStream(stream.Get(), &bitmap) != Gdiplus::Ok)
        return std::nullopt;
    // From here on, owner disposes of the bitmap on every return path, including a failed
    // LockBits.
    std::unique_ptr<Gdiplus::GpBitmap, decltype(&Gdiplus::DllExports::GdipDisposeImage)> owner(
        bitmap, &Gdiplus::DllExports::GdipDisposeImage);
    UINT width = 0, height = 0;
    Gdiplus::DllExports::GdipGetImageWidth(bitmap, &width);
    Gdiplus::DllExports::GdipGetImageHeight(bitmap, &height);
    Gdiplus::Rect rect(0, 0, static_cast<INT>(width), static_cast<INT>(height));
    Gdiplus::BitmapData locked{};
    // Asking for PixelFormat32bppARGB makes GDI+ convert any source format, so palette, grey and
    // 16-bit pictures all arrive as B,G,R,A bytes in memory, the layout Difference compares.
    if (Gdiplus::DllExports::GdipBitmapLockBits(bitmap, &rect, Gdiplus::ImageLockModeRead, PixelFormat32bppARGB,
                                                &locked) != Gdiplus::Ok)
        return std::nullopt;
    TDecoded decoded{static_cast<int>(width), static_cast<int>(height), {}};
    for (UINT y = 0; y < height; ++y) {
        // The stride can be wider than width*4 and, for bottom-up data, negative; copying width*4
        // bytes from each row packs the rows tightly and top-down.
        const auto* row = static_cast<const uint8_t*>(locked.Scan0) + static_cast<ptrdiff_t>(y) * locked.Stride;
        decoded.Pixels.insert(decoded.Pixels.end(), row, row + width * 4);
    }
    Gdiplus::DllExports::GdipBitmapUnlockBits(bitmap, &locked);
    return decoded;
}

// Empty when equal, else how many pixels differ and the first of them.
std::string Difference(const TPngImage& ours, const TDecoded& reference) {
    // Sizes are checked first, because comparing bytes of different-sized buffers would read past
    // the shorter one.
    if (ours.Width() != reference.Width || ours.Height() != reference.Height)
        return "size " + std::to_string(ours.Width()) + "x" + std::to_string(ours.Height()) + ", reference " +
            std::to_string(reference.Width) + "x" + std::to_string(reference.Height);
    const std::vector<uint8_t>& px = ours.Pixels();
    const std::vector<uint8_t>& ref = reference.Pixels;
    size_t differing = 0, first = 0;
    for (size_t i = 0; i < px.size(); i += 4)
        if (std::memcmp(&px[i], &ref[i], 4) != 0 && differing++ == 0) first = i;
    if (differing == 0) return {};
    char text[160];
    // first/4 is the pixel index; with a width of 10 and first = 52, that is pixel 13, reported as
    // (3,1).
    std::snprintf(text, sizeof(text), "%zu pixels differ; first (%zu,%zu): BGRA %u,%u,%u,%u, reference %u,%u,%u,%u",
                  differing, first / 4 % reference.Width, first / 4 / reference.Width, px[first], px[first + 1],
                  px[first + 2], px[first + 3], ref[first], ref[first + 1], ref[first + 2], ref[first + 3]);
    return text;
}

TEST(PngImageTest, DecodesEveryPictureAsGdiplusDoes) {
    std::vector<TFixture> pictures = Fixtures(L"PNG_GOOD");
    // The lower bounds stop an empty resource list from letting the loop pass with nothing
    // checked.
    ASSERT_GE(pictures.size(), 59u);
    const std::vector<TFixture> artwork = Fixtures(MAKEINTRESOURCEW(10)); // RT_RCDATA
    ASSERT_GE(artwork.size(), 19u);
    pictures.insert(pictures.end(), artwork.begin(), artwork.end());
    for (const TFixture& picture : pictures) {
        SCOPED_TRACE(picture.Name);
        TPngImage png;
        ASSERT_TRUE(png.LoadFromMemory(picture.Bytes.data(), picture.Bytes.size()));
        // Difference reads both buffers by the same offsets, so ours must hold exactly four bytes
        // per pixel before it is called.
        ASSERT_EQ(static_cast<size_t>(png.Width()) * png.Height() * 4, png.Pixels().size());
        const std::optional<TDecoded> reference = DecodeWithGdiplus(picture.Bytes);
        // A good picture that GDI+ cannot decode fails the test instead of being skipped.
        ASSERT_TRUE(reference.has_value());
        EXPECT_EQ("", Difference(png, *reference));
    }
}

TEST(PngImageTest, RefusesDamagedPicturesAndKeepsThePictureItHad) {
    const std::vector<TFixture> damaged = Fixtures(L"PNG_BAD");
    ASSERT_GE(damaged.size(), 50u);
    const std::vector<TFixture> good = Fixtures(L"PNG_GOOD");
    TPngImage png;
    ASSERT_TRUE(png.LoadFromMemory(good[0].Bytes.data(), good[0].Bytes.size()));
    // A copy is kept so that each refused load can be checked against the pixels held before it.
    const std::vector<uint8_t> kept = png.Pixels();
    auto expectRefused = [&](const std::string& what, const uint8_t* data, size_t size) {
        SCOPED_TRACE(what);
        EXPECT_FALSE(png.LoadFromMemory(data, size));
        EXPECT_EQ(kept, png.Pixels());
    };
    for (const TFixture& picture : damaged) expectRefused(picture.Name, picture.Bytes.data(), picture.Bytes.size());
    // Every good picture cut short: inside the signature, the header, the data, the last CRC.
    for (const TFixture& picture : good) {
        const size_t size = picture.Bytes.size();
        // 0 and 5 fall inside the 8-byte signature, 20 inside the header chunk, and 33 ends just
        // after it (8 + 4 + 4 + 13 + 4). size - 12 removes the final 12-byte IEND chunk, and size
        // - 1 drops the last CRC byte.
        for (size_t cut : {size_t{0}, size_t{5}, size_t{8}, size_t{20}, size_t{33}, size / 2, size - 12, size - 1})
            expectRefused(picture.Name + " cut to " + std::to_string(cut), picture.Bytes.data(), cut);
    }
    // A null pointer with a nonzero size must be refused, and the kept picture must stay
    // unchanged.
    expectRefused("no data", nullptr, 100);
}

} // namespace
