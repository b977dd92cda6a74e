// PNG pictures of any bytes. Every chunk's CRC is made right first, so the mutations reach the
// header, palette, transparency and the compressed data rather than ending at the first CRC. A
// picture that loads has a size within the limit and exactly its pixels; one that does not
// leaves the picture empty.
#include "FuzzSupport.h"

#include "ui/PngImage.h"

#include <zlib.h>

#include <vector>

namespace {

uint32_t Big32(const uint8_t* p) { return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3]; }

void RepairCrcs(std::vector<uint8_t>& png) {
    for (size_t pos = 8; pos + 12 <= png.size();) {
        const uint32_t length = Big32(&png[pos]);
        if (length > png.size() - pos - 12) return;
        const uint32_t crc = crc32(0, &png[pos + 4], length + 4);
        uint8_t* out = &png[pos + 8 + length];
        for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
        pos += 12 + size_t{length};
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<uint8_t> png(data, data + size);
    RepairCrcs(png);
    TPngImage image;
    if (!image.LoadFromMemory(png.data(), png.size())) {
        FUZZ_CHECK(image.Empty() && image.Pixels().empty());
        return 0;
    }
    FUZZ_CHECK(image.Width() >= 1 && image.Width() <= TPngImage::MaxDimension);
    FUZZ_CHECK(image.Height() >= 1 && image.Height() <= TPngImage::MaxDimension);
    FUZZ_CHECK(image.Pixels().size() == size_t(image.Width()) * size_t(image.Height()) * 4);
    return 0;
}
