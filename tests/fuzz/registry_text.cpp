// String values as the registry hands them over, any byte count: the text never holds a
// terminator, never has more units than whole pairs of bytes, is exactly the units before the
// first terminator, and what writing that text stores (its units and a terminator) reads back
// as the same text.
#include "FuzzSupport.h"

#include "sysutil/RegistryText.h"

#include <string>
#include <vector>

using namespace qmo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Its own copy of exactly `size` bytes, so AddressSanitizer sees any read past the value.
    const std::vector<unsigned char> stored(data, data + size);
    const std::u16string text = RegStringFromBytes(stored.data(), stored.size());
    FUZZ_CHECK(text.size() <= size / 2);
    FUZZ_CHECK(text.find(u'\0') == std::u16string::npos);
    for (size_t i = 0; i < text.size(); ++i)
        FUZZ_CHECK(text[i] == static_cast<char16_t>(stored[2 * i] | (stored[2 * i + 1] << 8)));
    if (2 * text.size() + 1 < size) FUZZ_CHECK(stored[2 * text.size()] == 0 && stored[2 * text.size() + 1] == 0);

    std::vector<unsigned char> written;
    for (char16_t unit : text) {
        written.push_back(static_cast<unsigned char>(unit & 0xFF));
        written.push_back(static_cast<unsigned char>(unit >> 8));
    }
    written.insert(written.end(), {0, 0});
    FUZZ_CHECK(RegStringFromBytes(written.data(), written.size()) == text);
    return 0;
}
