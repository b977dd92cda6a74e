// Character references of the report server's replies. Pure byte-string logic, no Windows headers.
#pragma once

#include <string>
#include <string_view>

namespace qmo {

// Replaces "&lt;", "&gt;", "&amp;", "&apos;", "&quot;" (any case) and short numeric references
// ("&#65;", "&#x41;") by one character each. A reference is at most five characters before its
// ";" ("&" included); anything longer, or an "&" without a ";" close enough, is copied unchanged.
// An unknown short name ("&nbsp;") or a reference that is not a number gives a space; a number
// gives the character of its low 8 bits.
[[nodiscard]] std::string DecodeEntities(std::string_view text);

} // namespace qmo
