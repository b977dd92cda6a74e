// The one place where the XML reader meets the system's character handling: names arrive as
// 8-bit text in the system ANSI code page and are kept wide. The Windows build implements these
// with the code-page functions; a native build of the reader (fuzzing) links a Latin-1 stand-in.
#pragma once

#include <string>
#include <string_view>

namespace qmo {

// 8-bit text in the system ANSI code page as UTF-16.
std::wstring XMLWiden(std::string_view text);
// Upper-case form used by the case-blind name lookups.
std::wstring XMLUpperCase(std::wstring_view text);

} // namespace qmo
