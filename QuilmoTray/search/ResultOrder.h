// The order in which search results are shown: shortcuts, then programs, then batch files, then
// everything else; within each, captions in the shell's logical order ("Tool 9" before
// "Tool 10"). Any thread.
#pragma once

#include "search/FileItem.h"

#include <string>

namespace qmo {

// 0 ".lnk", 1 ".exe"/".com", 2 ".bat"/".cmd", 3 anything else or no extension, taken from the
// last full stop of the last path component.
[[nodiscard]] int ExtensionRank(const std::wstring& path);
// < 0 when a goes first, 0 when equal, > 0 otherwise.
[[nodiscard]] int CompareResults(const TFileItem& a, const TFileItem& b);

} // namespace qmo
