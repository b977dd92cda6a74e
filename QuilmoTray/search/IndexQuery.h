// The statement the index source sends to the Windows Search catalog: items whose display name
// contains the text, outside the folders that the folder walk covers. Pure text; any thread.
//
// Typed text and folder paths are data, never syntax: an apostrophe is doubled so that it cannot
// end the SQL string, and a double quote is doubled so that it cannot end the phrase; so every
// text gives a valid statement that searches for exactly that text.
#pragma once

#include <string>
#include <vector>

namespace qmo {

// "file:" and the path with forward slashes, trailing separator kept: C:\Windows\ gives
// file:C:/Windows/.
std::wstring FolderFileUrl(const std::wstring& folder);
// The full SELECT statement; empty folders add no scope exclusion.
std::wstring BuildIndexQuery(const std::wstring& text, const std::vector<std::wstring>& excludedFolders);

} // namespace qmo
