#include "reports/WaitThread.h"

bool WaitDone(TWaitThread* thread, DWORD milliseconds) noexcept {
    try {
        if (!thread || thread->Done()) return true;
        // Elapsed time as an unsigned difference stays right when GetTickCount wraps after 49.7
        // days; comparing the tick count with a precomputed deadline would not.
        const DWORD start = GetTickCount();
        while (!thread->Done()) {
            WaitForSingleObject(thread->Handle(), 100);
            if (thread->Done()) break;
            if (GetTickCount() - start > milliseconds) break;
        }
        return thread->Done();
    } catch (...) {
        return false;
    }
}
