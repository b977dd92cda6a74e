// The text of a string value from the bytes the registry stores for it. Pure C++ without Windows
// headers, so it also builds natively and is fuzzed. Any thread; never throws but for memory.
#pragma once

#include <cstddef>
#include <string>

namespace qmo {

// Little-endian UTF-16 units, whole units only, cut at the first terminator: an odd byte count
// or a value stored without its terminator still gives a well-formed text, and no byte past
// `size` is read.
[[nodiscard]] std::u16string RegStringFromBytes(const unsigned char* data, std::size_t size);

} // namespace qmo
