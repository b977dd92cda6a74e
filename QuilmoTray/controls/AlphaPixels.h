// Pixel arithmetic of the alpha-blended controls, kept free of Windows headers so it can be built
// and checked anywhere. Pixels are 32-bit in memory order blue, green, red, alpha, as GDI and
// GDI+ lay out 32-bit bitmaps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qmo {

// A white-background mask with black text (24-bit rows of blue, green, red, padded to 4 bytes)
// turned into a premultiplied 32-bit picture of the colour, with the text's coverage as alpha.
std::vector<uint8_t> ColorizeMaskPixels(const uint8_t* maskBgr, int width, int height, size_t maskStride, uint8_t red,
                                        uint8_t green, uint8_t blue);

// One blit of a frame-stretched picture: destination and source rectangles as left, top, width,
// height.
struct TFrameTile {
    int DX, DY, DW, DH;
    int SX, SY, SW, SH;
};
// The tiles that draw a picture of source rectangle (sx, sy, sw, sh) into (x, y, w, h) so that its
// border outside the inner rectangle (left, top, right, bottom, in picture coordinates) keeps its
// size: corners unscaled, edges stretched along one axis, the centre in both. Corners first, then
// the edges, the centre last.
std::vector<TFrameTile> FrameTiles(int x, int y, int w, int h, int sx, int sy, int sw, int sh, int clientLeft,
                                   int clientTop, int clientRight, int clientBottom);

} // namespace qmo
