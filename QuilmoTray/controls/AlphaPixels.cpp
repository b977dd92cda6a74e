/*
 * Two helpers that share no state: one colours a text mask, the other splits a frame-stretched
 * blit into at most nine tiles.
 */
#include "controls/AlphaPixels.h"

namespace qmo {

std::vector<uint8_t> ColorizeMaskPixels(const uint8_t* maskBgr, int width, int height, size_t maskStride, uint8_t red,
                                        uint8_t green, uint8_t blue) {
    // Negative sizes give an empty buffer. Output rows are packed at 4 bytes a pixel, unlike the
    // padded mask rows, which are stepped by maskStride.
    std::vector<uint8_t> out(static_cast<size_t>(width > 0 ? width : 0) * (height > 0 ? height : 0) * 4);
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = maskBgr + maskStride * static_cast<size_t>(y);
        uint8_t* dst = out.data() + static_cast<size_t>(y) * width * 4;
        for (int x = 0; x < width; ++x, dst += 4) {
            // Only the red byte is read. Black text (0) gives full coverage, a = 255. With red 200
            // and v = 128, a = 127 and red becomes 200 * 127 / 255 = 99.
            const unsigned v = row[x * 3 + 2]; // the red byte
            const unsigned a = 255 - v;
            dst[0] = static_cast<uint8_t>(blue * a / 255);
            dst[1] = static_cast<uint8_t>(green * a / 255);
            dst[2] = static_cast<uint8_t>(red * a / 255);
            dst[3] = static_cast<uint8_t>(a);
        }
    }
    return out;
}

std::vector<TFrameTile> FrameTiles(int x, int y, int w, int h, int sx, int sy, int sw, int sh, int cl, int ct, int cr,
                                   int cb) {
    // Border thicknesses: a 30×20 source at (0, 0) with an inner rectangle (4, 3, 26, 17) gives ml
    // = 4, mt = 3, mr = 30 - 26 = 4, mb = 3. A border of zero or less drops its tiles.
    const int ml = sx + cl, mt = sy + ct, mr = sx + sw - cr, mb = sy + sh - cb;
    std::vector<TFrameTile> tiles;
    if (mt > 0 && ml > 0) tiles.push_back({x, y, ml, mt, 0, 0, ml, mt});
    if (mt > 0 && mr > 0) tiles.push_back({x + w - mr, y, mr, mt, cr, 0, mr, mt});
    if (mb > 0 && ml > 0) tiles.push_back({x, y + h - mb, ml, mb, 0, cb, ml, mb});
    if (mb > 0 && mr > 0) tiles.push_back({x + w - mr, y + h - mb, mr, mb, cr, cb, mr, mb});
    if (ml > 0) tiles.push_back({x, y + mt, ml, h - mt - mb, 0, ct, ml, cb - ct});
    if (mr > 0) tiles.push_back({x + w - mr, y + mt, mr, h - mt - mb, cr, ct, mr, cb - ct});
    if (mt > 0) tiles.push_back({x + ml, y, w - ml - mr, mt, cl, 0, cr - cl, mt});
    if (mb > 0) tiles.push_back({x + ml, y + h - mb, w - ml - mr, mb, cl, cb, cr - cl, mb});
    tiles.push_back({x + ml, y + mt, w - ml - mr, h - mt - mb, cl, ct, cr - cl, cb - ct});
    return tiles;
}

} // namespace qmo
