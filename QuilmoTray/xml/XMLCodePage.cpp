/*
 * Routes the XML reader's name widening and upper-casing through the shared text helpers.
 */
#include "xml/XMLCodePage.h"

#include "sysutil/TextUtils.h"

namespace qmo {

std::wstring XMLWiden(std::string_view text) { return AnsiToWide(text); }

std::wstring XMLUpperCase(std::wstring_view text) { return UpperAllLetters(std::wstring(text)); }

} // namespace qmo
