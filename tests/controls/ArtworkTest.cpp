// The start menu's pictures as the program loads them (the pixels the build made of our PNG
// artwork) against GDI+'s decoding of the same PNG files, premultiplied as AlphaBlend takes them.
// A fault of the build's converter shows here. The PNG files are linked in as PNG resources.
#include "controls/AlphaBitmapImage.h"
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

using namespace qmo;

namespace {

std::vector<std::wstring> ResourceNames(const wchar_t* type) {
    std::vector<std::wstring> names;
    ::EnumResourceNamesW(
        nullptr, type,
        [](HMODULE, LPCWSTR, LPWSTR name, LONG_PTR param) -> BOOL {
            if (!IS_INTRESOURCE(name)) reinterpret_cast<std::vector<std::wstring>*>(param)->push_back(name);
            return TRUE;
        },
        reinterpret_cast<LONG_PTR>(&names));
    return names;
}

std::vector<uint8_t> ResourceBytes(const wchar_t* name, const wchar_t* type) {
    HRSRC info = ::FindResourceW(nullptr, name, type);
    const auto* data = static_cast<const uint8_t*>(info ? ::LockResource(::LoadResource(nullptr, info)) : nullptr);
    return data ? std::vector<uint8_t>(data, data + ::SizeofResource(nullptr, info)) : std::vector<uint8_t>();
}

struct TDecoded {
    int Width = 0, Height = 0;
    std::vector<uint8_t> Pixels;
};

// GDI+'s pixels for the PNG (LockBits in 32bppARGB, straight alpha, rows top-down), premultiplied
// the way the build does it: colour * alpha / 255.
std::optional<TDecoded> DecodeWithGdiplus(const std::vector<uint8_t>& bytes) {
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
    std::unique_ptr<Gdiplus::GpBitmap, decltype(&Gdiplus::DllExports::GdipDisposeImage)> owner(
        bitmap, &Gdiplus::DllExports::GdipDisposeImage);
    UINT width = 0, height = 0;
    Gdiplus::DllExports::GdipGetImageWidth(bitmap, &width);
    Gdiplus::DllExports::GdipGetImageHeight(bitmap, &height);
    Gdiplus::Rect rect(0, 0, static_cast<INT>(width), static_cast<INT>(height));
    Gdiplus::BitmapData locked{};
    if (Gdiplus::DllExports::GdipBitmapLockBits(bitmap, &rect, Gdiplus::ImageLockModeRead, PixelFormat32bppARGB,
                                                &locked) != Gdiplus::Ok)
        return std::nullopt;
    TDecoded decoded{static_cast<int>(width), static_cast<int>(height), {}};
    for (UINT y = 0; y < height; ++y) {
        const auto* row = static_cast<const uint8_t*>(locked.Scan0) + static_cast<ptrdiff_t>(y) * locked.Stride;
        decoded.Pixels.insert(decoded.Pixels.end(), row, row + width * 4);
    }
    Gdiplus::DllExports::GdipBitmapUnlockBits(bitmap, &locked);
    for (size_t i = 0; i < decoded.Pixels.size(); i += 4)
        for (size_t c = 0; c < 3; ++c)
            decoded.Pixels[i + c] = static_cast<uint8_t>(decoded.Pixels[i + c] * decoded.Pixels[i + 3] / 255);
    return decoded;
}

// Empty when equal, else how many pixels differ and the first of them.
std::string Difference(const TAlphaBitmapImage& ours, const TDecoded& reference) {
    if (ours.Width() != reference.Width || ours.Height() != reference.Height)
        return "size " + std::to_string(ours.Width()) + "x" + std::to_string(ours.Height()) + ", reference " +
            std::to_string(reference.Width) + "x" + std::to_string(reference.Height);
    const uint8_t* px = ours.Pixels();
    const std::vector<uint8_t>& ref = reference.Pixels;
    size_t differing = 0, first = 0;
    for (size_t i = 0; i < ref.size(); i += 4)
        if (std::memcmp(&px[i], &ref[i], 4) != 0 && differing++ == 0) first = i;
    if (differing == 0) return {};
    char text[160];
    std::snprintf(text, sizeof(text), "%zu pixels differ; first (%zu,%zu): BGRA %u,%u,%u,%u, reference %u,%u,%u,%u",
                  differing, first / 4 % reference.Width, first / 4 / reference.Width, px[first], px[first + 1],
                  px[first + 2], px[first + 3], ref[first], ref[first + 1], ref[first + 2], ref[first + 3]);
    return text;
}

TEST(ArtworkTest, EveryPictureHoldsThePixelsOfItsPng) {
    const std::vector<std::wstring> pictures = ResourceNames(MAKEINTRESOURCEW(10)); // RT_RCDATA
    ASSERT_GE(pictures.size(), 19u);
    EXPECT_EQ(pictures, ResourceNames(L"PNG")); // every picture has its PNG, and every PNG its picture
    for (const std::wstring& name : pictures) {
        SCOPED_TRACE(std::string(name.begin(), name.end()));
        TAlphaBitmapImage picture;
        ASSERT_TRUE(picture.LoadPixelResource(nullptr, name.c_str()));
        const std::optional<TDecoded> reference = DecodeWithGdiplus(ResourceBytes(name.c_str(), L"PNG"));
        ASSERT_TRUE(reference.has_value());
        EXPECT_EQ("", Difference(picture, *reference));
    }
}

} // namespace
