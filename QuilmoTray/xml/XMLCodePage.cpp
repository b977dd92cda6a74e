#include "xml/XMLCodePage.h"

#include <windows.h>

#include <climits>

std::wstring XMLWiden(std::string_view text) {
    if (text.empty() || text.size() > INT_MAX) return {};
    const int size = static_cast<int>(text.size());
    int count = ::MultiByteToWideChar(CP_ACP, 0, text.data(), size, nullptr, 0);
    if (count <= 0) return {};
    std::wstring wide(static_cast<size_t>(count), L'\0');
    count = ::MultiByteToWideChar(CP_ACP, 0, text.data(), size, wide.data(), count);
    wide.resize(count > 0 ? static_cast<size_t>(count) : 0);
    return wide;
}

std::wstring XMLUpperCase(std::wstring_view text) {
    std::wstring upper(text);
    if (!upper.empty() && upper.size() <= UINT_MAX / 2)
        ::CharUpperBuffW(upper.data(), static_cast<DWORD>(upper.size()));
    return upper;
}
