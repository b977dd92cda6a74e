// Dates of the settings as text: a day count since 30 December 1899 with the time of day as
// fraction, written in general floating-point form with up to 15 significant digits and a given
// decimal separator. Plain C++ without Windows headers; the caller supplies the separator of the
// user's regional settings.
#pragma once

#include <string>
#include <string_view>

namespace qmo {

// An empty separator means ".".
std::wstring FormatDateNumber(double date, std::wstring_view decimalSeparator);

// The whole text (blanks around it allowed) must be one finite number written with this
// separator; otherwise false and `date` is 0.
[[nodiscard]] bool ParseDateNumber(std::wstring_view text, std::wstring_view decimalSeparator, double& date);

} // namespace qmo
