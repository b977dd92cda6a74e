// Inflating against zlib itself: the first three bytes are the output limit (big-endian), the
// rest is the stream. Our inflate succeeds exactly when zlib ends the stream within the limit with
// no byte left over, and then both give the same data.
#include "FuzzSupport.h"

#include "sysutil/Inflate.h"

#include <zlib.h>

#include <algorithm>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    const size_t limit = static_cast<size_t>(data[0]) << 16 | data[1] << 8 | data[2];
    // Its own copy of exactly the stream, so AddressSanitizer sees any read past it.
    const std::vector<uint8_t> stream(data + 3, data + size);

    std::vector<uint8_t> ours;
    const bool ok = InflateZlib(stream.data(), stream.size(), limit, ours);
    FUZZ_CHECK(ours.size() <= limit);

    // Deflate gives at most 258 bytes for two bits, so a room of one byte more than the smaller
    // of that and the limit shows zlib going past the limit, without megabytes per run.
    std::vector<uint8_t> theirs(std::min(limit, stream.size() * 1032 + 258) + 1);
    z_stream z{};
    FUZZ_CHECK(inflateInit(&z) == Z_OK);
    z.next_in = const_cast<Bytef*>(stream.data());
    z.avail_in = static_cast<uInt>(stream.size());
    z.next_out = theirs.data();
    z.avail_out = static_cast<uInt>(theirs.size());
    const int rc = inflate(&z, Z_FINISH);
    const bool zlibOk = rc == Z_STREAM_END && z.avail_in == 0 && z.total_out <= limit;
    theirs.resize(z.total_out);
    inflateEnd(&z);

    FUZZ_CHECK(ok == zlibOk);
    if (ok) FUZZ_CHECK(ours == theirs);
    return 0;
}
