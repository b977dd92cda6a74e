// The 64-bit string hash of the UID and the usage reports. Plain C++ without Windows headers, so it
// builds natively too; the report code links it as well.
#pragma once

#include <cstdint>
#include <string_view>

namespace qmo {

// h = 1; for each byte b of the UTF-8 form: h = h * 1427630199 (mod 2^64), h ^= T[b]. With
// `lowerCase` the ASCII capitals are lowered first. 0 if hashing fails.
std::int64_t HashString(std::wstring_view text, bool lowerCase) noexcept;

} // namespace qmo
