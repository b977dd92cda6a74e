/*
 * Writes and reads setting dates as plain numbers with a chosen decimal separator. The separator
 * is swapped to and from '.' so that std::to_chars and std::from_chars do the conversion, and an
 * empty separator means '.'.
 */
#include "settings/DateText.h"

#include <charconv>
#include <cmath>
#include <string>

namespace qmo {

namespace {

std::wstring_view Separator(std::wstring_view separator) {
    return separator.empty() ? std::wstring_view(L".") : separator;
}

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t'; }

} // namespace

std::wstring FormatDateNumber(double date, std::wstring_view decimalSeparator) {
    // A NaN or infinity is written as 0, so the text always parses back.
    if (!std::isfinite(date)) date = 0;
    char buffer[64];
    // General form with 15 significant digits: 45000.5 gives "45000.5", and 1e20 gives "1e+20",
    // which is written here as "1E+20".
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof(buffer), date, std::chars_format::general, 15);
    if (ec != std::errc()) return L"0";
    std::wstring text;
    for (const char* p = buffer; p != end; ++p) {
        if (*p == '.') text += Separator(decimalSeparator);
        else text += static_cast<wchar_t>(*p == 'e' ? 'E' : *p);
    }
    return text;
}

bool ParseDateNumber(std::wstring_view text, std::wstring_view decimalSeparator, double& date) {
    date = 0;
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    // from_chars refuses a leading '+', so one is dropped here; an exponent's own '+' is kept.
    if (!text.empty() && text.front() == L'+') text.remove_prefix(1);
    if (text.empty()) return false;

    const std::wstring_view separator = Separator(decimalSeparator);
    std::string narrow;
    for (size_t i = 0; i < text.size();) {
        // The separator is matched before single characters, so with "," the text "1,5" becomes
        // "1.5" for from_chars.
        if (text.substr(i, separator.size()) == separator) {
            narrow += '.';
            i += separator.size();
            continue;
        }
        const wchar_t c = text[i++];
        // Only digits, sign and exponent: a '.' that is not the separator, a thousands mark or
        // "inf"/"nan" do not make a date.
        if ((c >= L'0' && c <= L'9') || c == L'-' || c == L'+' || c == L'e' || c == L'E')
            narrow += static_cast<char>(c);
        else return false;
    }
    double value = 0;
    auto [end, ec] = std::from_chars(narrow.data(), narrow.data() + narrow.size(), value, std::chars_format::general);
    // The whole narrowed text must be used: "1-2" stops after the 1 and is refused, as is any
    // value beyond double's range.
    if (ec != std::errc() || end != narrow.data() + narrow.size() || !std::isfinite(value)) return false;
    date = value;
    return true;
}

} // namespace qmo
