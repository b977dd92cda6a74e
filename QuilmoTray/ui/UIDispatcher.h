// The blocking hand-over from worker threads to the user-interface thread, and the wait that
// every user-interface thread wait goes through.
//
// TUIDispatcher is created and destroyed on the user-interface thread (the application creates
// one); constructing it makes the calling thread the user-interface thread. At most one exists at
// a time. Workers queue work items to it from any thread; a posted message to its message-only
// window is only a wake-up, the queue holds the work. Destroying it cancels every item that has
// not run: shut down in the order terminate all threads, wait for all, destroy the dispatcher.
// Never destroy it from inside a work item.
#pragma once

#include "ui/WindowBase.h"
#include "UniqueHandle.h"

#include <atomic>
#include <deque>
#include <exception>
#include <functional>
#include <memory>

namespace qmo {

class TUIDispatcher final : private TWindowBase {
public:
    TUIDispatcher();
    ~TUIDispatcher() override;

    // Runs fn on the user-interface thread and waits until it has run; true when it ran.
    // On the user-interface thread itself fn runs at once. Gives up (false, fn not run) when the
    // stop event (may be null) is signalled before fn has started (the dispatcher does not start
    // an item whose stop event is set), or when there is no dispatcher or it is destroyed first;
    // once fn has started, waits for it to finish. An exception that
    // leaves fn is caught on the user-interface thread and thrown again here, in the caller.
    static bool Invoke(std::function<void()> fn, HANDLE stopEvent);

    // True on the thread that created the (last) dispatcher.
    [[nodiscard]] static bool IsUIThread() noexcept;
    // The dispatcher of the process, or null. Only for the user-interface thread.
    [[nodiscard]] static TUIDispatcher* Current() noexcept;

    // Runs the items queued at the time of the call. User-interface thread only.
    void RunPending();
    [[nodiscard]] size_t PendingCount() const;
    // Signalled (auto-reset) whenever an item is queued.
    [[nodiscard]] HANDLE WorkEvent() const noexcept { return FWorkEvent.Get(); }

private:
    enum class TItemState : int { Pending, Running, Done, Cancelled };
    struct TItem {
        std::function<void()> Fn;
        std::atomic<TItemState> State{TItemState::Pending};
        qmo::TKernelHandle Done;
        qmo::TKernelHandle Stop; // a copy of the caller's stop event, or none
        std::exception_ptr Error;
    };

    static std::shared_ptr<TItem> Post(std::function<void()> fn, HANDLE stopEvent);
    void CreateParams(TCreateParams& params) override;
    LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

    std::deque<std::shared_ptr<TItem>> FQueue; // guarded by the process-wide dispatcher lock
    qmo::TKernelHandle FWorkEvent;
};

// Waits for h. On the user-interface thread the wait keeps running queued hand-overs and the
// messages that other threads send to its windows (posted messages stay queued, so no handler
// runs re-entrantly); on other threads it is a plain wait. Returns what WaitForSingleObject would.
DWORD UIWaitFor(HANDLE h, DWORD timeoutMs = INFINITE);

} // namespace qmo
