// Base of the program's worker threads: Execute runs on a thread of its own; the creator starts
// it, asks it to stop (Terminate), waits for it (WaitFor) and frees it. A thread never frees
// itself.
//
// The OS thread exists from construction on, suspended until Start. A constructor cannot start
// it safely (the derived part does not exist yet), so "created running" is StartNew<T>(...).
// Start, Terminate, WaitFor and the destructor are for the owner's thread; Terminated,
// Synchronize and StopEvent for Execute. An exception that leaves Execute ends the thread
// quietly and is kept in FatalException().
//
// Owners wait for the thread before freeing it. The destructor of a thread that still runs asks
// it to stop and waits, as a last resort: by then the derived object is already gone.
#pragma once

#include "UniqueHandle.h"

#include <windows.h>

#include <atomic>
#include <exception>
#include <functional>
#include <memory>

namespace qmo {

class TThread {
public:
    TThread();
    virtual ~TThread();
    TThread(const TThread&) = delete;
    TThread& operator=(const TThread&) = delete;

    template <typename T, typename... Args>
    static std::unique_ptr<T> StartNew(Args&&... args) {
        auto thread = std::make_unique<T>(std::forward<Args>(args)...);
        thread->Start();
        return thread;
    }

    // Runs Execute; only the first call counts.
    void Start();
    // Sets the terminated flag and the stop event; Execute is expected to notice and return.
    void Terminate();
    [[nodiscard]] bool Terminated() const noexcept { return FTerminated; }
    // Waits for the end of the thread through UIWaitFor, so the user-interface thread keeps
    // serving hand-overs meanwhile. WAIT_OBJECT_0 when it ended (at once for a thread never
    // started), WAIT_TIMEOUT otherwise.
    DWORD WaitFor(DWORD timeoutMs = INFINITE);
    [[nodiscard]] bool Finished() const noexcept { return FFinished; }

    [[nodiscard]] HANDLE Handle() const noexcept { return FHandle.Get(); }
    // Manual-reset, signalled by Terminate: Execute may wait on it together with its own handles.
    [[nodiscard]] HANDLE StopEvent() const noexcept { return FStop.Get(); }
    [[nodiscard]] std::exception_ptr FatalException() const { return FFatal; }

    // For the end of the program: ask every live thread to stop, then wait for all of them.
    static void TerminateAll();
    static void WaitForAll();

protected:
    virtual void Execute() = 0;
    // Called by Terminate after the flag and the event are set (on the terminating thread).
    virtual void TerminatedSet() {}

    // The blocking hand-over: runs fn on the user-interface thread and waits until it has run.
    // Returns false without running fn when the thread is terminated before fn starts (also
    // when it is terminated already) or when no user-interface thread takes it; once started,
    // fn always finishes. On the user-interface thread fn runs directly.
    bool Synchronize(std::function<void()> fn);

private:
    static unsigned __stdcall ThreadProc(void* param);

    qmo::TKernelHandle FHandle;
    qmo::TKernelHandle FStop;
    std::atomic<bool> FTerminated{false};
    std::atomic<bool> FFinished{false};
    bool FStarted = false;
    bool FAbandoned = false; // freed without ever being started: the thread ends without Execute
    std::exception_ptr FFatal;
};

} // namespace qmo
