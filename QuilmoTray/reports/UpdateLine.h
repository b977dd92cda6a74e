// One line of an update list, ENT "=" URL: what the daily report's reply may offer and what the
// elevated update mode accepts. The list crosses from the user's process to an elevated one on a
// command line that any local process can also write, so both ends hold it to the same form: an
// entry name of the report's file list and an absolute http or https URL whose file name is a
// plain name that can only land inside the update folder.
//
// Pure text rules, no Windows calls: any thread, never throws.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct TUpdateLine {
    std::wstring Entry; // "TRAYAPP", "DESKDLL", "DESKDLL64" or "TRAYAPP64"
    std::wstring URL;
    std::wstring FileName; // the URL's last path segment, without its query
};

// One of the entry names the report sends in its file list, case included.
[[nodiscard]] bool IsUpdateEntryName(std::wstring_view name);
// A name for a file in one folder: not empty, not "." or "..", no folder, drive, stream or
// wildcard characters, no control characters, no trailing dot or blank.
[[nodiscard]] bool IsPlainFileName(std::wstring_view name);
// Absolute http:// or https:// URL with a host, no blank, control character, quote, "#" or
// backslash anywhere, and a plain file name.
[[nodiscard]] bool IsUpdateURL(std::wstring_view url);
// ENT "=" URL of that form, nothing around it; false leaves `line` untouched.
[[nodiscard]] bool ParseUpdateLine(std::wstring_view text, TUpdateLine& line);
// Lines separated by `separator` (CR LF in the updater, "#" on the command line); one separator
// may end the list. False, with `lines` empty, when any line is not of the form or the list is
// empty.
[[nodiscard]] bool ParseUpdateList(std::wstring_view text, std::wstring_view separator,
                                   std::vector<TUpdateLine>& lines);
