// Stand-in for the system code page in native builds of the reader: bytes as Latin-1, upper case
// for ASCII letters only.
#include "xml/XMLCodePage.h"

namespace qmo {

std::wstring XMLWiden(std::string_view text) {
    std::wstring wide;
    wide.reserve(text.size());
    for (char c : text) wide.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
    return wide;
}

std::wstring XMLUpperCase(std::wstring_view text) {
    std::wstring upper(text);
    for (wchar_t& c : upper)
        if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
    return upper;
}

} // namespace qmo
