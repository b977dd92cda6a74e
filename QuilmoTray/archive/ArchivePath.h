// Which entry names of an archive may be written below a target folder. Pure text logic, no
// Windows headers.
#pragma once

#include <string_view>

namespace qmo {

// True for a relative name that stays inside the folder it is extracted to: not empty, not
// rooted ("\x", "/x", "\\server"), without a drive or stream colon, and without a component made
// only of dots and spaces ("..", "...", ". ."), which Windows would resolve upwards or trim to
// nothing.
[[nodiscard]] bool IsSafeArchiveEntryName(std::wstring_view name);

} // namespace qmo
