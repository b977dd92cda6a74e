/*
 * Each TThread enters a process-wide registry when it is built and leaves it when it is destroyed,
 * so TerminateAll and WaitForAll reach every live object. The OS thread starts suspended, and
 * Start or the destructor resumes it. ThreadProc then runs Execute unless the object was
 * abandoned, keeps any exception that escapes, and sets FFinished last. Terminate raises the flag
 * and the manual-reset event, and Synchronize passes that event to the dispatcher so that a
 * pending hand-over gives up.
 */
#include "ui/Thread.h"

#include "sysutil/Trace.h"
#include "ui/UIDispatcher.h"

#include <process.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace qmo {

namespace {

// Every live thread object, for the shutdown of the program. Never freed: the application
// object still uses it while static objects are being destroyed.
struct TThreadRegistry {
    qmo::TCriticalSection Lock;
    std::vector<TThread*> Threads;
};

TThreadRegistry& Registry() {
    static auto* registry = new TThreadRegistry;
    return *registry;
}

} // namespace

TThread::TThread() {
    FStop.Reset(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    // The thread is created suspended with this object as its parameter, so ThreadProc cannot
    // reach the virtual Execute before the derived object is fully built.
    FHandle.Reset(
        reinterpret_cast<HANDLE>(::_beginthreadex(nullptr, 0, &TThread::ThreadProc, this, CREATE_SUSPENDED, nullptr)));
    if (!FHandle || !FStop) std::abort(); // out of threads or handles: nothing sensible goes on
    qmo::TLock lock(Registry().Lock);
    Registry().Threads.push_back(this);
}

TThread::~TThread() {
    {
        qmo::TLock lock(Registry().Lock);
        auto& threads = Registry().Threads;
        // From here on TerminateAll and WaitForAll no longer see this object.
        threads.erase(std::remove(threads.begin(), threads.end(), this), threads.end());
    }
    if (!FStarted) {
        // A never-started thread still exists, suspended; it is resumed with FAbandoned set so
        // ThreadProc returns without Execute and the wait below can end.
        FAbandoned = true;
        FStarted = true;
        ::ResumeThread(FHandle.Get());
    } else if (!FFinished) {
        // Inside a base destructor the virtual call in Terminate reaches only TThread's own
        // TerminatedSet.
        Terminate();
    }
    // The wait happens in every case, so the OS thread has returned before the member handles are
    // closed.
    UIWaitFor(FHandle.Get(), INFINITE);
}

void TThread::Start() {
    if (FStarted) return;
    FStarted = true;
    ::ResumeThread(FHandle.Get());
}

void TThread::Terminate() {
    FTerminated = true;
    ::SetEvent(FStop.Get());
    TerminatedSet();
}

DWORD TThread::WaitFor(DWORD timeoutMs) {
    if (!FStarted) return WAIT_OBJECT_0;
    return UIWaitFor(FHandle.Get(), timeoutMs);
}

bool TThread::Synchronize(std::function<void()> fn) {
    if (FTerminated) return false;
    return TUIDispatcher::Invoke(std::move(fn), FStop.Get());
}

unsigned __stdcall TThread::ThreadProc(void* param) {
    auto* self = static_cast<TThread*>(param);
    if (!self->FAbandoned) {
        try {
            self->Execute();
        } catch (...) {
            TraceCaught();
            // Catching here keeps an exception from escaping the thread function, which would call
            // std::terminate.
            self->FFatal = std::current_exception();
        }
    }
    self->FFinished = true;
    return 0;
}

void TThread::TerminateAll() {
    qmo::TLock lock(Registry().Lock);
    // The lock is held throughout, so a destructor that wants to unregister blocks until every
    // Terminate call has run.
    for (TThread* thread : Registry().Threads) thread->Terminate();
}

void TThread::WaitForAll() {
    // Copies of the handles: a thread object may be freed by its owner while we wait.
    std::vector<qmo::TKernelHandle> handles;
    {
        qmo::TLock lock(Registry().Lock);
        for (TThread* thread : Registry().Threads) {
            // A never-started thread stays suspended and would never end, so it is skipped.
            if (!thread->FStarted) continue;
            HANDLE copy = nullptr;
            if (::DuplicateHandle(::GetCurrentProcess(), thread->Handle(), ::GetCurrentProcess(), &copy, SYNCHRONIZE,
                                  FALSE, 0))
                handles.emplace_back(copy);
        }
    }
    // Waiting outside the lock lets owners free, and so unregister, their threads meanwhile.
    for (auto& handle : handles) UIWaitFor(handle.Get(), INFINITE);
}

} // namespace qmo
