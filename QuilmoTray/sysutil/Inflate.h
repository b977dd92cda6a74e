// Inflating one whole zlib stream (a two-byte header, deflate blocks, the Adler-32 of the data),
// as PNG pictures hold their pixels. Pure C++ without Windows headers, so it also builds natively
// and is fuzzed. Any thread; never throws but for memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Replaces `out` with the inflated data; true only for a stream that is whole and sound: a zlib
// header without a preset dictionary, valid blocks up to the final one, a matching Adler-32 and
// no byte after it. Fails as soon as the data would grow past `limit` bytes; memory grows with
// what the input can really produce, never with the limit alone. On failure `out` holds what was
// inflated so far.
[[nodiscard]] bool InflateZlib(const uint8_t* data, size_t size, size_t limit, std::vector<uint8_t>& out);
