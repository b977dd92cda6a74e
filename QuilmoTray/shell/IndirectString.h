// Indirect resource strings as desktop.ini files give localized names: "@<module path>,-<number>",
// and the one plain form of a module path that may be opened. Pure text logic without Windows
// headers, so it also builds natively and is fuzzed; loading the string is LoadIndirectString's
// part. Any thread; never throws but for memory.
#pragma once

#include <string>
#include <string_view>

namespace qmo {

struct TIndirectString {
    std::wstring ModulePath; // as written, environment references not yet expanded
    int Id = 0;
};

// Splits the text (whose first character is the at sign) at its first ",-": the module path
// before it, the resource number after it. False when there is no ",-".
[[nodiscard]] bool ParseIndirectString(std::wstring_view text, TIndirectString& result);

// A decimal integer (optionally signed) filling the whole text, its magnitude at most INT_MAX;
// 0 otherwise.
[[nodiscard]] int ParseResourceNumber(std::wstring_view text);

// Whether `path` names a file by drive letter in the one form that means what it says: "X:\",
// then names joined by single backslashes. Refused: UNC ("\\server\share"), device and long forms
// ("\\?\", "\\.\"), relative and drive-relative paths, forward slashes, a name that is empty, "."
// or "..", that ends in a dot or a blank (which the system drops, so the name is not the file
// opened), that is a device (CON, NUL, COM1, LPT1...: "C:\Windows\NUL" opens the device), or that
// holds a colon (a stream), a wildcard, a quote, an angle bracket, a bar or a control character.
[[nodiscard]] bool IsPlainDrivePath(std::wstring_view path);

} // namespace qmo
