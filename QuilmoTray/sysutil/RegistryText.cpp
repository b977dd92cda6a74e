/*
 * Reads the bytes two at a time as little-endian UTF-16 units, stopping at a zero unit or before a
 * lone trailing byte.
 */
#include "sysutil/RegistryText.h"

namespace qmo {

std::u16string RegStringFromBytes(const unsigned char* data, std::size_t size) {
    std::u16string text;
    text.reserve(size / 2);
    for (std::size_t i = 0; i + 1 < size; i += 2) {
        const auto unit = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
        if (unit == u'\0') break;
        text.push_back(unit);
    }
    return text;
}

} // namespace qmo
