// The program's one reading of "now" for dates: local date and time as days since 30 December
// 1899 with the time of day as fraction, the form in which the settings keep their dates. The day
// gates (daily report, update offer, install date) read it, so a test that sets DateClock moves
// them all at once.
// Any thread may read it. DateClock lives for the process; only tests set it, before they start
// what reads it, and clear it afterwards.
#pragma once

namespace qmo {

// Null means the system's local time.
using TDateClock = double (*)();
extern TDateClock DateClock;

[[nodiscard]] double NowDateTime() noexcept;

} // namespace qmo
