// One line of an update list, ENT "=" URL: what the daily report's reply may offer and what the
// elevated update mode accepts. The list crosses from the user's process to an elevated one on a
// command line that any local process can also write, and its files come from a server that may
// be hostile, so both ends hold it to the same form: an entry name of the report's file list, at
// most one line per entry, and an absolute http or https URL whose file name is either the
// entry's own program file name or a cabinet. Each entry delivers exactly one file, installed
// under the entry's name and no other: a list can never put a file of its choosing (a DLL the
// program loads, a ".new" file the update modes would start, a device name) into the install
// folder.
//
// Pure text rules, no Windows calls: any thread, never throws.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qmo {

struct TUpdateLine {
    std::wstring Entry; // "TRAYAPP", "DESKDLL", "DESKDLL64" or "TRAYAPP64"
    std::wstring URL;
    std::wstring FileName; // the URL's last path segment, without its query
    std::wstring Target; // the program file the entry installs, UpdateEntryTarget(Entry)
    [[nodiscard]] bool IsCabinet() const; // FileName ends in ".cab"
};

// One of the entry names the report sends in its file list, case included.
[[nodiscard]] bool IsUpdateEntryName(std::wstring_view name);
// The program file an entry installs ("TRAYAPP64" gives "QuilmoTray64.exe"); empty for any other
// name.
[[nodiscard]] std::wstring_view UpdateEntryTarget(std::wstring_view entry);
// A name that Windows takes for a device wherever it stands ("CON", "nul.txt", "COM1.exe",
// "CONIN$"), whatever the case and the extension.
[[nodiscard]] bool IsDeviceName(std::wstring_view name);
// A name for a file in one folder: not empty, not "." or "..", no folder, drive, stream or
// wildcard characters, no control characters, no trailing dot or blank, no device name.
[[nodiscard]] bool IsPlainFileName(std::wstring_view name);
// Absolute http:// or https:// URL with a host, no blank, control character, quote, "#" or
// backslash anywhere, and a plain file name.
[[nodiscard]] bool IsUpdateURL(std::wstring_view url);
// ENT "=" URL of that form whose URL names the entry's own file or a cabinet, nothing around it;
// false leaves `line` untouched.
[[nodiscard]] bool ParseUpdateLine(std::wstring_view text, TUpdateLine& line);
// Lines separated by `separator` (CR LF in the updater, "#" on the command line); one separator
// may end the list. False, with `lines` empty, when any line is not of the form, an entry comes
// twice, or the list is empty.
[[nodiscard]] bool ParseUpdateList(std::wstring_view text, std::wstring_view separator,
                                   std::vector<TUpdateLine>& lines);

} // namespace qmo
