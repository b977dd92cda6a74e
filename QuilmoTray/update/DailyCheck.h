// The daily check of the tray program: sends the daily report and, at most every three days,
// offers the update its reply announced and starts the program again elevated to apply it.
// Main thread only; the tray form's 60-second timer calls it when a day has passed since LAST_HIT.
#pragma once

#include "update/UpdateEnvironment.h"

#include <string>

namespace qmo {

// The question and the elevated start are the environment's calls; the started program is its
// program file.
void RunDailyCheck(const TUpdateEnvironment& environment);

// The update list as one command-line argument: every CR LF written as "#", in double quotes.
std::wstring UpdateListArgument(const std::wstring& updateList);

inline constexpr wchar_t kUpdateOfferText[] =
    L"A new version of Corvelle has been released. Click \u201CYes\u201D to download a free update.";
inline constexpr wchar_t kUpdateCaption[] = L"Corvelle Update";

} // namespace qmo
