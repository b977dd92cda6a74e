// Indirect resource strings as desktop.ini files give localized names: "@<module path>,-<number>".
// Pure text logic without Windows headers, so it also builds natively and is fuzzed; loading the
// string is LoadIndirectString's part. Any thread; never throws but for memory.
#pragma once

#include <string>
#include <string_view>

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
