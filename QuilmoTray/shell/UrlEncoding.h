// Text encodings for URLs: UTF-16 to UTF-8, percent-encoding of a query, the file name of a URL.
// Plain C++ without Windows headers, so it builds natively too.
#pragma once

#include <string>
#include <string_view>

namespace qmo {

// UTF-8 bytes of a UTF-16 text. A surrogate pair becomes the four bytes of its code point; a lone
// surrogate becomes U+FFFD. (Where wchar_t is 32 bits wide, a unit above U+FFFF is a code point.)
std::string Utf16ToUtf8(std::wstring_view text);

// Keeps A-Z, a-z, 0-9 and ! ' ( ) * - . _ ~; every other character is written as %XX (upper-case
// hexadecimal) for each byte of its UTF-8 form: a blank gives %20, e-acute gives %C3%A9.
std::wstring UrlEncode(std::wstring_view text);

// The text after the last '/', cut before the first '?' that remains: ".../b.cab?x=1" gives
// "b.cab"; a URL ending in '/' gives an empty text.
std::wstring UrlFileName(std::wstring_view url);

} // namespace qmo
