// Scratch files and folders of the tests: writing a small file and removing a whole folder tree.
#pragma once

#include <string>

namespace testsupport {

// Creates or replaces `path` with `text` as UTF-16 without a byte-order mark.
void WriteTextFile(const std::wstring& path, const std::wstring& text = L"x");
// An empty folder of this test program's own in the temporary folder, "<name>-<process id>\\",
// emptied first when an earlier run left it behind; empty text when it cannot be made.
std::wstring FreshScratchFolder(const std::wstring& name);
// Removes `folder` (ending with a backslash) and everything below it, read-only and hidden entries
// included; a link inside it is removed as a link, its target left alone.
void DeleteTree(const std::wstring& folder);

} // namespace testsupport
