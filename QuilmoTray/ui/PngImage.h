// The framework's PNG picture: a PNG held in memory decoded into straight (not premultiplied)
// 32-bit pixels, blue-green-red-alpha, rows top-down, the form GDI+ hands out as 32bppARGB.
//
// Every standard PNG is read: greyscale, truecolour, palette, each with or without alpha (tRNS
// for the types without an alpha channel), all legal bit depths (16-bit samples keep their high
// byte), the five row filters and Adam7 interlacing. Chunk CRCs and the zlib Adler-32 are
// checked; ancillary chunks, colour management among them, are skipped.
//
// Owns its pixels; pure C++ without Windows headers (also built natively and fuzzed). One thread
// at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class TPngImage {
public:
    // Larger pictures are refused: none of the program's comes near, and it bounds what a damaged
    // header can ask for.
    static constexpr int MaxDimension = 16384;

    // False, and the picture unchanged, for data that is not a sound PNG of at most
    // MaxDimension pixels each way: a bad CRC or Adler-32, critical chunks missing, repeated, out
    // of order or unknown, data of the wrong size, a palette index past the palette. A tRNS chunk
    // that does not fit the picture is ignored, as ancillary chunks are.
    [[nodiscard]] bool LoadFromMemory(const void* data, size_t size);
    void Clear();

    [[nodiscard]] bool Empty() const noexcept { return FWidth == 0; }
    [[nodiscard]] int Width() const noexcept { return FWidth; }
    [[nodiscard]] int Height() const noexcept { return FHeight; }
    // Width x Height x 4 bytes.
    [[nodiscard]] const std::vector<uint8_t>& Pixels() const noexcept { return FPixels; }
    // Hands the pixels over and leaves the picture empty.
    [[nodiscard]] std::vector<uint8_t> TakePixels();

private:
    int FWidth = 0, FHeight = 0;
    std::vector<uint8_t> FPixels;
};
