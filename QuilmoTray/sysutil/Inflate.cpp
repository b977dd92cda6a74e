/*
 * Inflates one zlib stream without any library. InflateZlib builds a TInflater over the input, and
 * its Run checks the two-byte header, then reads blocks until the one marked final, handing each
 * to Stored, Fixed or Dynamic. Fixed and Dynamic build canonical Huffman codes with BuildCode and
 * let Codes decode literals and length-distance copies into the caller's vector. All reading goes
 * through a 64-bit buffer filled a whole byte at a time, lowest bit first. Every write checks the
 * limit first, and the Adler-32 of all output is compared last.
 */
#include "sysutil/Inflate.h"

#include <algorithm>
#include <array>

namespace {

// The longest code length, the width of the one-look-up table (512 entries), and the most
// literal/length and distance codes a dynamic header may declare.
constexpr int MaxBits = 15;
constexpr int FastBits = 9;
constexpr int MaxLitLenCodes = 286;
constexpr int MaxDistCodes = 30;
// Deflate packs at most 258 bytes into a length and distance pair of at least one bit each.
constexpr size_t MaxRatio = 1032;

// Bases and extra-bit counts for length symbols 257..285, indexed by symbol - 257. For example,
// symbol 265 gives index 8, base 11 and one extra bit, so a length of 11 or 12.
constexpr uint16_t LengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                     31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr uint8_t LengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                     2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr uint16_t DistBase[30] = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                   33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                   1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr uint8_t DistExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                   6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// Position i of the 3-bit code-length lengths that Dynamic reads sets the length of symbol
// CodeLengthOrder[i]; positions that are not sent stay 0.
constexpr uint8_t CodeLengthOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// A canonical Huffman code: how many codes each length has, the symbols in code order, and a
// table that decodes a code of up to FastBits bits in one look-up (symbol << 4 | length; 0 for a
// longer code or none).
struct THuffman {
    std::array<uint16_t, MaxBits + 1> Count{};
    std::array<uint16_t, 288> Symbol{};
    std::array<uint16_t, 1 << FastBits> Fast{};
};

enum class TCodeKind { CodeLengths, Data };

// Over-subscribed sets are refused. An incomplete set is refused too, except for a data code with
// no codes at all or a single one-bit code (what encoders write for a block with one distance or
// none): such a code fails only when a missing code is met.
bool BuildCode(THuffman& code, const uint8_t* lengths, int count, TCodeKind kind) {
    // Count[0] is cleared after counting because length 0 means the symbol is unused, and such
    // symbols must not take codes.
    code.Count.fill(0);
    for (int i = 0; i < count; ++i) ++code.Count[lengths[i]];
    code.Count[0] = 0;
    int left = 1, longest = 0;
    for (int len = 1; len <= MaxBits; ++len) {
        // `left` is the number of codes of this length still free. It starts at one empty prefix
        // and doubles per bit. For lengths {1,1}: 2 - 2 = 0, complete. For a single length-1 code,
        // 1 stays free and doubles on.
        left = (left << 1) - code.Count[len];
        if (left < 0) return false;
        if (code.Count[len]) longest = len;
    }
    if (left > 0 && (kind == TCodeKind::CodeLengths || longest > 1)) return false;

    std::array<uint16_t, MaxBits + 2> offset{};
    // offset[len] is where codes of length len start in Symbol, so symbols end up sorted by length
    // and then by symbol number, which is canonical order.
    for (int len = 1; len <= MaxBits; ++len) offset[len + 1] = offset[len] + code.Count[len];
    for (int i = 0; i < count; ++i)
        if (lengths[i]) code.Symbol[offset[lengths[i]]++] = static_cast<uint16_t>(i);

    code.Fast.fill(0);
    unsigned next = 0, index = 0;
    // `next` is the canonical code value, shifted left after each length. Only codes up to
    // FastBits go in the table; longer ones leave 0 and fall to Decode's slow path.
    for (int len = 1; len <= FastBits; ++len, next <<= 1) {
        for (unsigned k = 0; k < code.Count[len]; ++k, ++next) {
            // Deflate sends codes from their highest bit, the bit reader delivers the lowest first.
            unsigned reversed = 0;
            for (int b = 0; b < len; ++b) reversed |= ((next >> b) & 1u) << (len - 1 - b);
            // A real entry is never 0 because its length is at least 1, so 0 can mean "not in the
            // table".
            const auto entry = static_cast<uint16_t>(code.Symbol[index++] << 4 | len);
            // Each slot whose low len bits equal the reversed code gets the entry. For a 2-bit
            // code 01, reversed to 2, these are slots 2, 6, 10 and so on.
            for (unsigned slot = reversed; slot < code.Fast.size(); slot += 1u << len) code.Fast[slot] = entry;
        }
    }
    return true;
}

// The Adler-32 checksum, with a and b reduced modulo 65521, returned as b in the high half and a
// in the low half.
uint32_t Adler32(const uint8_t* data, size_t size) {
    uint32_t a = 1, b = 0;
    while (size > 0) {
        // 5552 bytes is the most that cannot overflow b before the reduction.
        const size_t run = std::min<size_t>(size, 5552);
        for (size_t i = 0; i < run; ++i) {
            a += data[i];
            b += a;
        }
        a %= 65521;
        b %= 65521;
        data += run;
        size -= run;
    }
    return b << 16 | a;
}

class TInflater {
public:
    TInflater(const uint8_t* data, size_t size, size_t limit, std::vector<uint8_t>& out)
        : FData(data), FSize(size), FLimit(limit), FOut(out) {}

    bool Run() {
        // The header is checked as zlib defines it: method 8 (deflate), a window field of at most
        // 7, the two bytes together a multiple of 31, and the preset-dictionary flag clear.
        if (!Need(16)) return false;
        const uint32_t cmf = Take(8), flg = Take(8);
        if ((cmf & 15) != 8 || (cmf >> 4) > 7 || (cmf << 8 | flg) % 31 != 0 || (flg & 0x20)) return false;
        FOut.clear();
        // The reservation never exceeds what the input could produce. The comparison keeps FSize *
        // MaxRatio from overflowing: size 100 with limit 1,000,000 reserves 103,200 bytes.
        FOut.reserve(FSize > FLimit / MaxRatio ? FLimit : FSize * MaxRatio);
        bool last = false;
        while (!last) {
            if (!Need(3)) return false;
            last = Take(1) != 0;
            const uint32_t type = Take(2);
            const bool ok = type == 0 ? Stored() : type == 1 ? Fixed() : type == 2 ? Dynamic() : false;
            if (!ok) return false;
        }
        // Refill loads whole bytes, so FBitCount & 7 is what is left of a partly used byte.
        // Dropping it aligns to the checksum, which is four bytes, highest first.
        Take(FBitCount & 7);
        if (!Need(32)) return false;
        uint32_t adler = 0;
        for (int i = 0; i < 4; ++i) adler = adler << 8 | Take(8);
        // Anything still buffered or unread after the checksum is a trailing byte, and the stream
        // is refused.
        if (FBitCount != 0 || FPos != FSize) return false;
        return adler == Adler32(FOut.data(), FOut.size());
    }

private:
    void Refill() {
        // At most 56 bits before a load, so a whole byte always fits in the 64 bits.
        while (FBitCount <= 56 && FPos < FSize) {
            FBits |= static_cast<uint64_t>(FData[FPos++]) << FBitCount;
            FBitCount += 8;
        }
    }
    bool Need(int count) {
        if (FBitCount < count) Refill();
        return FBitCount >= count;
    }
    // Only after Need(count).
    uint32_t Take(int count) {
        const auto value = static_cast<uint32_t>(FBits & ((uint64_t{1} << count) - 1));
        FBits >>= count;
        FBitCount -= count;
        return value;
    }

    // A symbol, or -1 for a code the set lacks or input that ends inside the code.
    int Decode(const THuffman& code) {
        Need(MaxBits);
        const auto bits = static_cast<uint32_t>(FBits);
        int len = 0, symbol = -1;
        if (const uint16_t entry = code.Fast[bits & ((1u << FastBits) - 1)]) {
            len = entry & 15;
            symbol = entry >> 4;
        } else {
            // Canonical decoding adds one bit per length. `first` is the first code of that length
            // and `index` the position of its first symbol, so value - first < count picks the
            // symbol.
            int value = 0, first = 0, index = 0;
            for (len = 1; len <= MaxBits; ++len) {
                value |= (bits >> (len - 1)) & 1;
                const int count = code.Count[len];
                if (value - count < first) {
                    symbol = code.Symbol[index + (value - first)];
                    break;
                }
                index += count;
                first = (first + count) << 1;
                value <<= 1;
            }
            if (symbol < 0) return -1;
        }
        if (len > FBitCount) return -1;
        Take(len);
        return symbol;
    }

    bool Stored() {
        // A stored block starts at a byte boundary. Its length and its one's complement must
        // agree.
        Take(FBitCount & 7);
        if (!Need(32)) return false;
        const uint32_t len = Take(16), complement = Take(16);
        // FOut.size() never exceeds FLimit, because every write checks first, so the subtraction
        // cannot wrap.
        if (len != (~complement & 0xFFFF) || FLimit - FOut.size() < len) return false;
        uint32_t left = len;
        // Bytes already buffered in FBits come first; the rest is copied straight from the input.
        for (; left > 0 && FBitCount >= 8; --left) FOut.push_back(static_cast<uint8_t>(Take(8)));
        if (FSize - FPos < left) return false;
        FOut.insert(FOut.end(), FData + FPos, FData + FPos + left);
        FPos += left;
        return true;
    }

    bool Fixed() {
        // The fixed codes are built once per inflater and reused by later fixed blocks.
        if (!FFixedBuilt) {
            uint8_t lengths[288 + 32];
            std::fill(lengths, lengths + 144, 8);
            std::fill(lengths + 144, lengths + 256, 9);
            std::fill(lengths + 256, lengths + 280, 7);
            std::fill(lengths + 280, lengths + 288, 8);
            std::fill(lengths + 288, lengths + 320, 5);
            // Both sets are complete; symbols 286, 287 and distances 30, 31 are refused when met.
            if (!BuildCode(FFixedLitLen, lengths, 288, TCodeKind::Data) ||
                !BuildCode(FFixedDist, lengths + 288, 32, TCodeKind::Data))
                return false;
            FFixedBuilt = true;
        }
        return Codes(FFixedLitLen, FFixedDist);
    }

    bool Dynamic() {
        if (!Need(14)) return false;
        // The counts take 5 + 5 + 4 = 14 bits, which Need(14) covered.
        const int litLenCount = static_cast<int>(Take(5)) + 257;
        const int distCount = static_cast<int>(Take(5)) + 1;
        const int codeLengthCount = static_cast<int>(Take(4)) + 4;
        if (litLenCount > MaxLitLenCodes || distCount > MaxDistCodes) return false;

        uint8_t codeLengths[19] = {};
        for (int i = 0; i < codeLengthCount; ++i) {
            if (!Need(3)) return false;
            codeLengths[CodeLengthOrder[i]] = static_cast<uint8_t>(Take(3));
        }
        THuffman lengthCode;
        if (!BuildCode(lengthCode, codeLengths, 19, TCodeKind::CodeLengths)) return false;

        uint8_t lengths[MaxLitLenCodes + MaxDistCodes] = {};
        const int total = litLenCount + distCount;
        // Literal/length and distance lengths form one run, so a repeat may cross from one set
        // into the other. `times > total - index` refuses one that goes past the end.
        for (int index = 0; index < total;) {
            const int symbol = Decode(lengthCode);
            if (symbol < 0) return false;
            if (symbol < 16) {
                lengths[index++] = static_cast<uint8_t>(symbol);
                continue;
            }
            uint8_t repeated = 0;
            int times = 0;
            // 16 repeats the previous length 3 to 6 times, 17 writes 3 to 10 zeros, and 18 writes
            // 11 to 138 zeros.
            if (symbol == 16) {
                if (index == 0 || !Need(2)) return false;
                repeated = lengths[index - 1];
                times = 3 + static_cast<int>(Take(2));
            } else if (symbol == 17) {
                if (!Need(3)) return false;
                times = 3 + static_cast<int>(Take(3));
            } else {
                if (!Need(7)) return false;
                times = 11 + static_cast<int>(Take(7));
            }
            if (times > total - index) return false;
            std::fill(lengths + index, lengths + index + times, repeated);
            index += times;
        }
        if (lengths[256] == 0) return false; // no end of block
        THuffman litLen, dist;
        return BuildCode(litLen, lengths, litLenCount, TCodeKind::Data) &&
            BuildCode(dist, lengths + litLenCount, distCount, TCodeKind::Data) && Codes(litLen, dist);
    }

    bool Codes(const THuffman& litLen, const THuffman& dist) {
        for (;;) {
            int symbol = Decode(litLen);
            if (symbol < 0) return false;
            if (symbol < 256) {
                if (FOut.size() >= FLimit) return false;
                FOut.push_back(static_cast<uint8_t>(symbol));
                continue;
            }
            if (symbol == 256) return true;
            symbol -= 257;
            // Symbols 286 and 287 are refused here and distance symbols 30 and 31 below. For
            // example, distance symbol 4 has base 5 and one extra bit, giving 5 or 6.
            if (symbol >= 29 || !Need(LengthExtra[symbol])) return false;
            const size_t length = LengthBase[symbol] + Take(LengthExtra[symbol]);
            symbol = Decode(dist);
            if (symbol < 0 || symbol >= 30 || !Need(DistExtra[symbol])) return false;
            const size_t distance = DistBase[symbol] + Take(DistExtra[symbol]);
            // A distance reaching before the first output byte is refused, as is a copy that would
            // pass the limit.
            if (distance > FOut.size() || FLimit - FOut.size() < length) return false;
            // Byte by byte: the source may overlap what this copy writes.
            for (size_t i = 0, from = FOut.size() - distance; i < length; ++i) {
                // The byte is copied out before push_back, which may reallocate and move what
                // FOut[from + i] refers to.
                const uint8_t byte = FOut[from + i];
                FOut.push_back(byte);
            }
        }
    }

    const uint8_t* FData;
    size_t FSize;
    // FPos is the next input byte not yet loaded into FBits. FBits holds FBitCount unread bits,
    // lowest first. FOut is the caller's vector, written in place.
    size_t FPos = 0;
    size_t FLimit;
    std::vector<uint8_t>& FOut;
    uint64_t FBits = 0;
    int FBitCount = 0;
    bool FFixedBuilt = false;
    THuffman FFixedLitLen, FFixedDist;
};

} // namespace

bool InflateZlib(const uint8_t* data, size_t size, size_t limit, std::vector<uint8_t>& out) {
    // A null pointer with size 0 goes on to Run, which fails at the header because there are no
    // bits.
    if (!data && size) return false;
    return TInflater(data, size, limit, out).Run();
}
