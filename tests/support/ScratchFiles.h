// Scratch files and folders of the tests: writing a small file and removing a whole folder tree.
#pragma once

#include <string>

namespace testsupport {

// Creates or replaces `path` with `text` as UTF-16 without a byte-order mark.
void WriteTextFile(const std::wstring& path, const std::wstring& text = L"x");
// Removes `folder` (ending with a backslash) and everything below it, read-only and hidden entries
// included; a link inside it is removed as a link, its target left alone.
void DeleteTree(const std::wstring& folder);

} // namespace testsupport
