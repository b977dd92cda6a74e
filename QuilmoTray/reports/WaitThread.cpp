/*
 * Polls a report thread's done flag, rechecking at least every 100 ms on its handle, until it is
 * set or time runs out.
 */
#include "reports/WaitThread.h"

namespace qmo {

bool WaitDone(TWaitThread* thread, DWORD milliseconds) noexcept {
    if (!thread || thread->Done()) return true;
    const DWORD start = GetTickCount();
    while (!thread->Done()) {
        WaitForSingleObject(thread->Handle(), 100);
        if (thread->Done()) break;
        if (TickTimeUp(start, GetTickCount(), milliseconds)) break;
    }
    return thread->Done();
}

} // namespace qmo
