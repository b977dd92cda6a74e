/*
 * Decodes a PNG held in memory into 32-bit pixels in blue, green, red, alpha order. ReadChunks
 * checks the signature, each chunk's CRC and the order of the chunks, and collects the header,
 * palette, transparency and the joined IDAT data into a TPngStream. LoadFromMemory then inflates
 * that data to exactly the size RawSize predicts, undoes each row's filter pass by pass, and hands
 * every row to TPixelWriter, which scales samples to 8 bits and places them at their interlaced
 * positions. On any failure the image keeps its previous contents, since its fields are assigned
 * only at the very end.
 */
#include "ui/PngImage.h"

#include "sysutil/Inflate.h"

#include <array>
#include <cstring>
#include <limits>

namespace {

// The fixed bytes that every PNG begins with; ReadChunks compares them before it reads any chunk.
constexpr uint8_t Signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// The values of the IHDR colour-type byte; values 1 and 5 are absent, so ReadHeader rejects them
// through its default case.
enum TColourType { ctGrey = 0, ctRGB = 2, ctPalette = 3, ctGreyAlpha = 4, ctRGBA = 6 };

// Origin and spacing of the seven Adam7 passes.
struct TPass {
    uint32_t X, Y, DX, DY;
};
// Example: the second pass {4, 0, 8, 8} holds columns 4, 12, ... of rows 0, 8, ...; in an image 10
// pixels wide it has PassSize(10, 4, 8) = 1 column.
constexpr TPass Adam7[7] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                            {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
// Lets a non-interlaced image go through the same loop as a single pass covering every pixel.
constexpr TPass WholeImage = {0, 0, 1, 1};

// PNG stores its integers big-endian, most significant byte first.
uint32_t ReadBig32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
        p[3];
}
uint16_t ReadBig16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

uint32_t Crc32(const uint8_t* data, size_t size) {
    // The CRC-32 lookup table is built once, on the first call, by the static initialiser.
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

// Only the four type bytes are compared; the terminator of `name` is not.
bool IsChunk(const uint8_t* type, const char (&name)[5]) { return std::memcmp(type, name, 4) == 0; }

// Everything the chunks say about the picture, and its compressed data gathered from every IDAT.
struct TPngStream {
    uint32_t Width = 0, Height = 0;
    int Depth = 0, ColourType = 0;
    bool Interlaced = false;
    // Kept in the output's byte order, so WriteRow copies a whole entry with one memcpy.
    std::array<uint8_t, 256 * 4> Palette{}; // blue, green, red, alpha
    size_t PaletteSize = 0;
    bool HasKey = false; // the one transparent grey or truecolour value
    // Kept at the sample's own depth, because WriteRow compares it with the raw samples before
    // they are scaled.
    uint16_t Key[3] = {};
    std::vector<uint8_t> Compressed;

    // The default of 1 covers both grey and palette images.
    [[nodiscard]] int Channels() const {
        switch (ColourType) {
        case ctRGB:
            return 3;
        case ctGreyAlpha:
            return 2;
        case ctRGBA:
            return 4;
        default:
            return 1;
        }
    }
    // Example: 3 RGB pixels at depth 8 take (3 x 24 + 7) / 8 = 9 bytes; 10 grey pixels at depth 1
    // take (10 + 7) / 8 = 2 bytes.
    [[nodiscard]] uint64_t RowBytes(uint64_t width) const {
        return (width * static_cast<uint64_t>(Channels() * Depth) + 7) / 8;
    }
    // Pixels of a pass along one axis.
    static uint32_t PassSize(uint32_t size, uint32_t origin, uint32_t spacing) {
        // Example: PassSize(10, 4, 8) = (10 - 4 + 7) / 8 = 1, and an origin at or past the size
        // gives 0.
        return size > origin ? (size - origin + spacing - 1) / spacing : 0;
    }
    // The filtered rows of every pass, each with its filter-type byte.
    [[nodiscard]] uint64_t RawSize() const {
        // A pass with no columns or no rows has no filter bytes either, so it adds nothing to the
        // total.
        if (!Interlaced) return Height * (1 + RowBytes(Width));
        uint64_t total = 0;
        for (const TPass& pass : Adam7) {
            const uint32_t w = PassSize(Width, pass.X, pass.DX), h = PassSize(Height, pass.Y, pass.DY);
            if (w && h) total += h * (1 + RowBytes(w));
        }
        return total;
    }
};

bool ReadHeader(const uint8_t* body, uint32_t length, TPngStream& png) {
    // The header must be exactly 13 bytes, and the dimension limit bounds every size that is
    // computed from it later.
    if (length != 13) return false;
    png.Width = ReadBig32(body);
    png.Height = ReadBig32(body + 4);
    png.Depth = body[8];
    png.ColourType = body[9];
    if (png.Width == 0 || png.Height == 0 || png.Width > TPngImage::MaxDimension ||
        png.Height > TPngImage::MaxDimension)
        return false;
    // The compression and filter methods must both be 0, and the interlace method 0 or 1.
    if (body[10] != 0 || body[11] != 0 || body[12] > 1) return false; // compression, filter, interlace methods
    png.Interlaced = body[12] == 1;
    const int d = png.Depth;
    switch (png.ColourType) {
    case ctGrey:
        return d == 1 || d == 2 || d == 4 || d == 8 || d == 16;
    case ctPalette:
        return d == 1 || d == 2 || d == 4 || d == 8;
    case ctRGB:
    case ctGreyAlpha:
    case ctRGBA:
        return d == 8 || d == 16;
    default:
        return false;
    }
}

bool ReadPalette(const uint8_t* body, uint32_t length, TPngStream& png) {
    // Grey images may not carry a palette; for truecolour a valid palette is accepted and ignored.
    if (png.ColourType == ctGrey || png.ColourType == ctGreyAlpha) return false;
    const uint32_t entries = length / 3;
    if (length % 3 != 0 || entries == 0 || entries > 256) return false;
    if (png.ColourType != ctPalette) return true; // a suggestion for truecolour displays
    // An index of `Depth` bits can reach at most 2^Depth entries, so a depth-2 image may have at
    // most 4.
    if (entries > (1u << png.Depth)) return false;
    for (uint32_t i = 0; i < entries; ++i) {
        // RGB triplets are reordered to blue, green, red, and alpha stays 255 unless tRNS lowers
        // it later.
        png.Palette[i * 4] = body[i * 3 + 2];
        png.Palette[i * 4 + 1] = body[i * 3 + 1];
        png.Palette[i * 4 + 2] = body[i * 3];
        png.Palette[i * 4 + 3] = 255;
    }
    png.PaletteSize = entries;
    return true;
}

// A transparency chunk that does not fit the picture is ignored, as for any ancillary chunk.
void ReadTransparency(const uint8_t* body, uint32_t length, TPngStream& png) {
    // For depths below 16 only the low bits of a key count.
    const auto keyMask = static_cast<uint16_t>(png.Depth == 16 ? 0xFFFF : (1u << png.Depth) - 1);
    // Example: at depth 4 the mask is 15, so a stored key of 0x00FF becomes 15.
    if (png.ColourType == ctGrey && length == 2) {
        png.Key[0] = ReadBig16(body) & keyMask;
        png.HasKey = true;
    } else if (png.ColourType == ctRGB && length == 6) {
        for (int i = 0; i < 3; ++i) png.Key[i] = ReadBig16(body + 2 * i) & keyMask;
        png.HasKey = true;
    } else if (png.ColourType == ctPalette && png.PaletteSize > 0 && length <= png.PaletteSize) {
        for (uint32_t i = 0; i < length; ++i) png.Palette[i * 4 + 3] = body[i];
    }
}

// Walks the chunks up to IEND.
bool ReadChunks(const uint8_t* data, size_t size, TPngStream& png) {
    if (size < sizeof(Signature) || std::memcmp(data, Signature, sizeof(Signature)) != 0) return false;
    enum { BeforeData, InData, AfterData } dataState = BeforeData;
    bool header = false, palette = false, transparency = false;
    for (size_t pos = sizeof(Signature);;) {
        // Each chunk needs at least 12 bytes: length, type and CRC. `pos` never passes `size`, so
        // the subtraction cannot wrap round.
        if (size - pos < 12) return false;
        const uint32_t length = ReadBig32(data + pos);
        // Lengths are capped at 2^31 - 1, and the body plus its CRC must lie inside the data.
        if (length > 0x7FFFFFFFu || size - pos - 12 < length) return false;
        const uint8_t* type = data + pos + 4;
        const uint8_t* body = type + 4;
        for (int i = 0; i < 4; ++i)
            if (!((type[i] >= 'A' && type[i] <= 'Z') || (type[i] >= 'a' && type[i] <= 'z'))) return false;
        // The CRC covers the type and the body, but not the length.
        if (Crc32(type, length + 4) != ReadBig32(body + length)) return false;
        pos += 12 + static_cast<size_t>(length);

        if (!header) {
            // The first chunk has to be IHDR, and it has to be valid.
            if (!IsChunk(type, "IHDR") || !ReadHeader(body, length, png)) return false;
            header = true;
        } else if (IsChunk(type, "IDAT")) {
            if (dataState == AfterData) return false; // the data is one run of IDAT chunks
            dataState = InData;
            png.Compressed.insert(png.Compressed.end(), body, body + length);
        } else {
            // Any non-IDAT chunk after the data closes the run, so a later IDAT fails.
            if (dataState == InData) dataState = AfterData;
            if (IsChunk(type, "IEND")) break;
            if (IsChunk(type, "IHDR")) return false;
            if (IsChunk(type, "PLTE")) {
                if (palette || dataState != BeforeData || !ReadPalette(body, length, png)) return false;
                palette = true;
            } else if (IsChunk(type, "tRNS")) {
                // Only the first tRNS is read, and only when it comes before the data; a later one
                // is skipped but still counts as seen.
                if (!transparency && dataState == BeforeData) ReadTransparency(body, length, png);
                transparency = true;
            } else if ((type[0] & 0x20) == 0) {
                return false; // a critical chunk this decoder does not know
            }
        }
    }
    // At least one IDAT is required, and a palette image needs its PLTE.
    return dataState != BeforeData && (png.ColourType != ctPalette || png.PaletteSize > 0);
}

// Undoes a row's filter in place; `previous` is null for a pass's first row.
bool Unfilter(uint8_t filter, uint8_t* row, const uint8_t* previous, size_t length, size_t bpp) {
    // Filter types 0 to 4; `bpp` is the byte distance to the same sample of the pixel to the left,
    // at least 1.
    switch (filter) {
    case 0:
        return true;
    case 1:
        for (size_t i = bpp; i < length; ++i) row[i] = static_cast<uint8_t>(row[i] + row[i - bpp]);
        return true;
    case 2:
        // Without a previous row the row above counts as zeros, so the row is left as it is.
        if (previous)
            for (size_t i = 0; i < length; ++i) row[i] = static_cast<uint8_t>(row[i] + previous[i]);
        return true;
    case 3:
        for (size_t i = 0; i < length; ++i) {
            // Unsigned arithmetic keeps left + up from overflowing a byte before the halving,
            // which rounds down.
            const unsigned left = i >= bpp ? row[i - bpp] : 0, up = previous ? previous[i] : 0;
            row[i] = static_cast<uint8_t>(row[i] + (left + up) / 2);
        }
        return true;
    case 4:
        for (size_t i = 0; i < length; ++i) {
            const int a = i >= bpp ? row[i - bpp] : 0, b = previous ? previous[i] : 0,
                      c = previous && i >= bpp ? previous[i - bpp] : 0;
            const int p = a + b - c, pa = p > a ? p - a : a - p, pb = p > b ? p - b : b - p, pc = p > c ? p - c : c - p;
            // Paeth predictor: the neighbour closest to a + b - c wins, and on a tie a beats b,
            // and b beats c.
            const int predictor = (pa <= pb && pa <= pc) ? a : pb <= pc ? b : c;
            row[i] = static_cast<uint8_t>(row[i] + predictor);
        }
        return true;
    default:
        // An unknown filter type fails the whole load.
        return false;
    }
}

class TPixelWriter {
public:
    TPixelWriter(const TPngStream& png, uint8_t* pixels) : FPng(png), FPixels(pixels) {}

    // One unfiltered row of a pass into the picture; false for a palette index past the palette.
    bool WriteRow(const uint8_t* row, uint32_t count, uint32_t y, const TPass& pass) const {
        const TPngStream& png = FPng;
        const int depth = png.Depth;
        for (uint32_t i = 0; i < count; ++i) {
            // Pass column i lands at x = X + i x DX; for example, column 1 of the pass {4, 0, 8,
            // 8} goes to x = 12.
            uint8_t* out =
                FPixels + (static_cast<size_t>(y) * png.Width + pass.X + static_cast<size_t>(i) * pass.DX) * 4;
            const size_t first = static_cast<size_t>(i) * png.Channels();
            switch (png.ColourType) {
            case ctGrey: {
                const unsigned grey = Sample(row, first, depth);
                out[0] = out[1] = out[2] = To8(grey, depth);
                // The key is compared with the raw sample, so at depth 16 both bytes have to
                // match.
                out[3] = png.HasKey && grey == png.Key[0] ? 0 : 255;
                break;
            }
            case ctRGB: {
                const unsigned r = Sample(row, first, depth), g = Sample(row, first + 1, depth),
                               b = Sample(row, first + 2, depth);
                out[0] = To8(b, depth);
                out[1] = To8(g, depth);
                out[2] = To8(r, depth);
                out[3] = png.HasKey && r == png.Key[0] && g == png.Key[1] && b == png.Key[2] ? 0 : 255;
                break;
            }
            case ctPalette: {
                const unsigned index = Sample(row, first, depth);
                // An index past the palette fails the load rather than reading an unset entry.
                if (index >= png.PaletteSize) return false;
                std::memcpy(out, &png.Palette[index * 4], 4);
                break;
            }
            case ctGreyAlpha:
                out[0] = out[1] = out[2] = To8(Sample(row, first, depth), depth);
                out[3] = To8(Sample(row, first + 1, depth), depth);
                break;
            default:
                // RGBA: the red, green and blue samples are reordered and the alpha sample is kept
                // as read.
                out[0] = To8(Sample(row, first + 2, depth), depth);
                out[1] = To8(Sample(row, first + 1, depth), depth);
                out[2] = To8(Sample(row, first, depth), depth);
                out[3] = To8(Sample(row, first + 3, depth), depth);
                break;
            }
        }
        return true;
    }

private:
    // The index-th sample of a row, samples packed from the high bits of each byte.
    static unsigned Sample(const uint8_t* row, size_t index, int depth) {
        switch (depth) {
        case 8:
            return row[index];
        case 16:
            return static_cast<unsigned>(row[index * 2]) << 8 | row[index * 2 + 1];
        default: {
            // Example: at depth 2, sample 5 starts at bit 10, that is in byte 1, shifted right by
            // 8 - 2 - 2 = 4 and masked with 3.
            const size_t bit = index * static_cast<size_t>(depth);
            return (row[bit / 8] >> (8 - depth - bit % 8)) & ((1u << depth) - 1);
        }
        }
    }
    // Low depths are scaled up to the full range; 16-bit samples keep their high byte.
    static uint8_t To8(unsigned sample, int depth) {
        switch (depth) {
        case 1:
            // Each factor maps the top sample to 255: 1 x 255, 3 x 85 and 15 x 17.
            return static_cast<uint8_t>(sample * 255);
        case 2:
            return static_cast<uint8_t>(sample * 85);
        case 4:
            return static_cast<uint8_t>(sample * 17);
        case 16:
            return static_cast<uint8_t>(sample >> 8);
        default:
            return static_cast<uint8_t>(sample);
        }
    }

    // A reference into the stream, so the writer must not outlive the TPngStream it was built
    // from.
    const TPngStream& FPng;
    uint8_t* FPixels;
};

} // namespace

bool TPngImage::LoadFromMemory(const void* data, size_t size) {
    if (!data) return false;
    TPngStream png;
    if (!ReadChunks(static_cast<const uint8_t*>(data), size, png)) return false;

    // At most 16384 x (1 + 16384 x 8) bytes, which even a 32-bit size_t holds.
    const uint64_t rawSize = png.RawSize();
    // The output holds 4 bytes per pixel over the whole image, whether interlaced or not.
    const uint64_t pixelBytes = uint64_t{png.Width} * png.Height * 4;
    // Guards a 32-bit size_t before either size is used to allocate.
    if (rawSize > std::numeric_limits<size_t>::max() || pixelBytes > std::numeric_limits<size_t>::max()) return false;
    std::vector<uint8_t> raw;
    const bool inflated = InflateZlib(png.Compressed.data(), png.Compressed.size(), static_cast<size_t>(rawSize), raw);
    // Anything other than exactly rawSize bytes is rejected, which also keeps the row loop below
    // inside `raw`.
    if (!inflated || raw.size() != rawSize) return false;
    // The compressed data is released before the pixel buffer is allocated, which lowers the peak
    // memory.
    png.Compressed = {};

    std::vector<uint8_t> pixels(static_cast<size_t>(pixelBytes));
    const TPixelWriter writer(png, pixels.data());
    // Example: grey at depth 1 gives 1 byte, and RGBA at depth 16 gives 8 bytes.
    const size_t bpp = (static_cast<size_t>(png.Channels()) * png.Depth + 7) / 8;
    size_t offset = 0;
    const TPass* passes = png.Interlaced ? Adam7 : &WholeImage;
    const int passCount = png.Interlaced ? 7 : 1;
    for (int p = 0; p < passCount; ++p) {
        const TPass& pass = passes[p];
        const uint32_t width = TPngStream::PassSize(png.Width, pass.X, pass.DX);
        const uint32_t height = TPngStream::PassSize(png.Height, pass.Y, pass.DY);
        if (width == 0 || height == 0) continue;
        const size_t rowBytes = static_cast<size_t>(png.RowBytes(width));
        // Each pass is filtered on its own, so its first row has no row above it.
        const uint8_t* previous = nullptr;
        for (uint32_t j = 0; j < height; ++j) {
            // `row` skips the filter-type byte, which row[-1] then reads.
            uint8_t* row = raw.data() + offset + 1;
            if (!Unfilter(row[-1], row, previous, rowBytes, bpp)) return false;
            if (!writer.WriteRow(row, width, pass.Y + j * pass.DY, pass)) return false;
            previous = row;
            offset += 1 + rowBytes;
        }
    }
    // The fields change only here, after every row has been decoded.
    FWidth = static_cast<int>(png.Width);
    FHeight = static_cast<int>(png.Height);
    FPixels = std::move(pixels);
    return true;
}

void TPngImage::Clear() {
    FWidth = FHeight = 0;
    FPixels = {};
}

std::vector<uint8_t> TPngImage::TakePixels() {
    // The pixels are moved out and the image is left empty, with width and height at 0.
    std::vector<uint8_t> pixels = std::move(FPixels);
    Clear();
    return pixels;
}
