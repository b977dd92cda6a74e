#include "sysutil/Clock.h"

#include <windows.h>

namespace qmo {

TDateClock DateClock = nullptr;

namespace {

double LocalDateTime() noexcept {
    SYSTEMTIME st{};
    GetLocalTime(&st);
    FILETIME ft{};
    if (!SystemTimeToFileTime(&st, &ft)) return 0;
    ULARGE_INTEGER t{};
    t.LowPart = ft.dwLowDateTime;
    t.HighPart = ft.dwHighDateTime;
    // FILETIME counts 100 ns from 1 January 1601, which is day -109205 of the 1899 epoch.
    return static_cast<double>(t.QuadPart) / (10000000.0 * 86400.0) - 109205.0;
}

} // namespace

double NowDateTime() noexcept { return DateClock ? DateClock() : LocalDateTime(); }

} // namespace qmo
