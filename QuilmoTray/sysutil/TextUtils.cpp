/*
 * Wraps the Windows code-page, case-mapping and comparison functions behind the text helpers. Each
 * conversion makes two calls: the first asks for the needed length, and the second converts into a
 * buffer of that size. Lengths above INT_MAX or MAXDWORD, which these APIs cannot take, give an
 * empty, unchanged or unequal result.
 */
#include "sysutil/TextUtils.h"

#include <windows.h>

#include <climits>

namespace qmo {

namespace {

// An empty view may carry a null pointer, which CompareStringOrdinal refuses even with a length of
// 0 (Wine: ERROR_INVALID_PARAMETER, so two empty names would differ); the locale comparison gets
// the same care.
const wchar_t* NonNull(std::wstring_view text) { return text.data() ? text.data() : L""; }

std::wstring ToWide(UINT codePage, std::string_view text) {
    if (text.empty() || text.size() > INT_MAX) return {};
    const int size = static_cast<int>(text.size());
    int count = ::MultiByteToWideChar(codePage, 0, text.data(), size, nullptr, 0);
    if (count <= 0) return {};
    std::wstring wide(static_cast<size_t>(count), L'\0');
    count = ::MultiByteToWideChar(codePage, 0, text.data(), size, wide.data(), count);
    // If the second call fails after the first succeeded, the result is empty rather than a buffer
    // full of zeros.
    wide.resize(count > 0 ? static_cast<size_t>(count) : 0);
    return wide;
}

std::string FromWide(UINT codePage, std::wstring_view text) {
    if (text.empty() || text.size() > INT_MAX) return {};
    const int size = static_cast<int>(text.size());
    int count = ::WideCharToMultiByte(codePage, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    if (count <= 0) return {};
    std::string bytes(static_cast<size_t>(count), '\0');
    count = ::WideCharToMultiByte(codePage, 0, text.data(), size, bytes.data(), count, nullptr, nullptr);
    bytes.resize(count > 0 ? static_cast<size_t>(count) : 0);
    return bytes;
}

} // namespace

std::wstring AnsiToWide(std::string_view text) { return ToWide(CP_ACP, text); }
std::string WideToAnsi(std::wstring_view text) { return FromWide(CP_ACP, text); }
std::wstring Utf8ToWide(std::string_view text) { return ToWide(CP_UTF8, text); }
std::string WideToUtf8(std::wstring_view text) { return FromWide(CP_UTF8, text); }

std::wstring LowerAllLetters(std::wstring text) {
    // CharLowerBuffW takes a DWORD length, so longer text is returned unchanged.
    if (!text.empty() && text.size() <= MAXDWORD) ::CharLowerBuffW(text.data(), static_cast<DWORD>(text.size()));
    return text;
}

std::wstring UpperAllLetters(std::wstring text) {
    if (!text.empty() && text.size() <= MAXDWORD) ::CharUpperBuffW(text.data(), static_cast<DWORD>(text.size()));
    return text;
}

bool SameTextOrdinal(std::wstring_view a, std::wstring_view b) noexcept {
    // The API takes int lengths, so longer views are reported as unequal rather than being
    // truncated.
    if (a.size() > INT_MAX || b.size() > INT_MAX) return false;
    return ::CompareStringOrdinal(NonNull(a), static_cast<int>(a.size()), NonNull(b), static_cast<int>(b.size()),
                                  TRUE) == CSTR_EQUAL;
}

namespace {

int CompareLocale(std::wstring_view a, std::wstring_view b) noexcept {
    // Returning 0 here matches the API's own failure value, and both callers treat 0 as not
    // comparable.
    if (a.size() > INT_MAX || b.size() > INT_MAX) return 0;
    return ::CompareStringEx(LOCALE_NAME_USER_DEFAULT, NORM_IGNORECASE, NonNull(a), static_cast<int>(a.size()),
                             NonNull(b), static_cast<int>(b.size()), nullptr, nullptr, 0);
}

} // namespace

int CompareTextLocale(std::wstring_view a, std::wstring_view b) noexcept {
    const int result = CompareLocale(a, b);
    // CompareStringEx returns CSTR_LESS_THAN, CSTR_EQUAL or CSTR_GREATER_THAN, which are 1, 2 and
    // 3. Subtracting CSTR_EQUAL maps them to -1, 0 and 1, and the failure value 0 stays 0.
    return result == 0 ? 0 : result - CSTR_EQUAL;
}

bool SameTextLocale(std::wstring_view a, std::wstring_view b) noexcept { return CompareLocale(a, b) == CSTR_EQUAL; }

} // namespace qmo
