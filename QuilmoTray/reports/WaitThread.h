// Base of the report threads: a worker whose owner polls a done flag instead of joining it, so a
// report that hangs on the network can be left behind when the process ends.
//
// Created and freed by its owner on the owner's thread; the body (a subclass's Execute) sets Done
// as its last step on every path. Done is written once by the worker and read by anyone.
#pragma once

#include "ui/Thread.h"

#include <windows.h>

#include <atomic>

namespace qmo {

class TWaitThread : public TThread {
public:
    [[nodiscard]] bool Done() const noexcept { return FDone; }

protected:
    TWaitThread() = default;
    void SetDone() noexcept { FDone = true; }

private:
    std::atomic<bool> FDone{false};
};

// Whether `milliseconds` have passed from tick count `start` to `now`. The unsigned difference
// stays right when the 32-bit tick count wraps after 49.7 days; a precomputed deadline would not.
[[nodiscard]] constexpr bool TickTimeUp(DWORD start, DWORD now, DWORD milliseconds) noexcept {
    return static_cast<DWORD>(now - start) > milliseconds;
}

// Waits until the thread is done or `milliseconds` have passed; true at once for no thread or one
// that is done already. The deadline survives the wrap-around of the 32-bit tick count.
[[nodiscard]] bool WaitDone(TWaitThread* thread, DWORD milliseconds) noexcept;

} // namespace qmo
