// Helpers shared by the native fuzz targets.
//
// Wide text: the parsers take std::wstring, whose unit is 16 bits on Windows and 32 bits here.
// The targets build every wide text from 16-bit units, so the values a parser sees natively are
// exactly the values it can see on Windows; -fshort-wchar is not used, because the C and C++
// libraries' wide functions (std::to_wstring, swprintf) are built for 32-bit wchar_t and would
// write past 16-bit buffers.
#pragma once

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

// A broken property is a crash for libFuzzer: it keeps the input and stops.
#define FUZZ_CHECK(condition)                                                                       \
    do {                                                                                            \
        if (!(condition)) {                                                                         \
            std::fprintf(stderr, "property broken at %s:%d: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                           \
        }                                                                                           \
    } while (0)

// Little-endian pairs of bytes as 16-bit units; a trailing odd byte is dropped.
inline std::wstring WideFromUnits(std::string_view bytes) {
    std::wstring text;
    text.reserve(bytes.size() / 2);
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        text.push_back(static_cast<wchar_t>(static_cast<unsigned char>(bytes[i]) |
                                            (static_cast<unsigned char>(bytes[i + 1]) << 8)));
    return text;
}

// A wide text of 16-bit units of random length.
inline std::wstring ConsumeWide(FuzzedDataProvider& data, size_t maxUnits = 256) {
    return WideFromUnits(data.ConsumeRandomLengthString(maxUnits * 2));
}

// 8-bit text as the same-valued wide characters, for texts the parsers compare to ASCII names.
inline std::wstring WideFromLatin1(std::string_view text) {
    std::wstring wide;
    wide.reserve(text.size());
    for (char c : text) wide.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
    return wide;
}

// The rest of the input as wide text: with a first byte that is even, one character per byte
// (so a mutation of one byte changes one character of an ASCII grammar); otherwise 16-bit units.
inline std::wstring WideFromInput(std::string_view bytes) {
    if (bytes.empty()) return {};
    const bool units = (static_cast<unsigned char>(bytes[0]) & 1) != 0;
    bytes.remove_prefix(1);
    return units ? WideFromUnits(bytes) : WideFromLatin1(bytes);
}
