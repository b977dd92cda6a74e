#include "ui/UIDispatcher.h"

#include <cstdlib>

namespace qmo {

namespace {

const UINT WM_DISPATCHER_WAKE = WM_APP + 1;

// Guards the current dispatcher pointer and its queue; workers post under it while the
// user-interface thread may be destroying the dispatcher. Never freed: the application object
// still uses it while static objects are being destroyed.
qmo::TCriticalSection& DispatcherLock() {
    static auto* lock = new qmo::TCriticalSection;
    return *lock;
}

TUIDispatcher* GCurrent = nullptr;
std::atomic<DWORD> GUIThreadId{0};

} // namespace

TUIDispatcher::TUIDispatcher() : TWindowBase(L"TUIDispatcherWindow") {
    FWorkEvent.Reset(::CreateEventW(nullptr, FALSE, FALSE, nullptr));
    {
        qmo::TLock lock(DispatcherLock());
        if (GCurrent) std::abort(); // two user-interface threads: a broken invariant
        GCurrent = this;
    }
    GUIThreadId = ::GetCurrentThreadId();
    (void)CreateHandle();
}

TUIDispatcher::~TUIDispatcher() {
    std::deque<std::shared_ptr<TItem>> left;
    {
        qmo::TLock lock(DispatcherLock());
        GCurrent = nullptr;
        left.swap(FQueue);
    }
    for (auto& item : left) {
        TItemState expected = TItemState::Pending;
        if (item->State.compare_exchange_strong(expected, TItemState::Cancelled)) ::SetEvent(item->Done.Get());
    }
}

void TUIDispatcher::CreateParams(TCreateParams& params) { params.Parent = HWND_MESSAGE; }

bool TUIDispatcher::IsUIThread() noexcept { return GUIThreadId != 0 && GUIThreadId == ::GetCurrentThreadId(); }

TUIDispatcher* TUIDispatcher::Current() noexcept {
    qmo::TLock lock(DispatcherLock());
    return GCurrent;
}

size_t TUIDispatcher::PendingCount() const {
    qmo::TLock lock(DispatcherLock());
    return FQueue.size();
}

std::shared_ptr<TUIDispatcher::TItem> TUIDispatcher::Post(std::function<void()> fn, HANDLE stopEvent) {
    auto item = std::make_shared<TItem>();
    item->Fn = std::move(fn);
    item->Done.Reset(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!item->Done) return nullptr;
    // Our own copy: the item may outlive the caller and the thread object that owns the event.
    if (stopEvent &&
        !::DuplicateHandle(::GetCurrentProcess(), stopEvent, ::GetCurrentProcess(), item->Stop.Put(), SYNCHRONIZE,
                           FALSE, 0))
        return nullptr;
    qmo::TLock lock(DispatcherLock());
    if (!GCurrent) return nullptr;
    GCurrent->FQueue.push_back(item);
    ::SetEvent(GCurrent->FWorkEvent.Get());
    ::PostMessageW(GCurrent->Handle(), WM_DISPATCHER_WAKE, 0, 0);
    return item;
}

bool TUIDispatcher::Invoke(std::function<void()> fn, HANDLE stopEvent) {
    if (IsUIThread()) {
        fn();
        return true;
    }
    std::shared_ptr<TItem> item = Post(std::move(fn), stopEvent);
    if (!item) return false;
    HANDLE waits[2] = {item->Done.Get(), stopEvent};
    DWORD count = stopEvent ? 2 : 1;
    if (::WaitForMultipleObjects(count, waits, FALSE, INFINITE) != WAIT_OBJECT_0) {
        // Stopped: take the item back unless the user-interface thread has already started it;
        // a started item must finish, it may be using what the caller is about to free.
        TItemState expected = TItemState::Pending;
        if (!item->State.compare_exchange_strong(expected, TItemState::Cancelled) && expected == TItemState::Running)
            ::WaitForSingleObject(item->Done.Get(), INFINITE);
    }
    if (item->State != TItemState::Done) return false;
    if (item->Error) std::rethrow_exception(item->Error);
    return true;
}

void TUIDispatcher::RunPending() {
    size_t count = PendingCount();
    for (size_t i = 0; i < count; ++i) {
        std::shared_ptr<TItem> item;
        {
            qmo::TLock lock(DispatcherLock());
            if (FQueue.empty()) return;
            item = std::move(FQueue.front());
            FQueue.pop_front();
        }
        // A thread that is being stopped gets nothing more run for it: its owner may be freeing
        // what the item would touch.
        if (item->Stop && ::WaitForSingleObject(item->Stop.Get(), 0) == WAIT_OBJECT_0) {
            TItemState expected = TItemState::Pending;
            if (item->State.compare_exchange_strong(expected, TItemState::Cancelled)) ::SetEvent(item->Done.Get());
            continue;
        }
        TItemState expected = TItemState::Pending;
        if (!item->State.compare_exchange_strong(expected, TItemState::Running)) continue; // cancelled
        try {
            item->Fn();
        } catch (...) {
            item->Error = std::current_exception();
        }
        item->Fn = nullptr; // what it captured is released here, on this thread
        item->State = TItemState::Done;
        ::SetEvent(item->Done.Get());
    }
}

LRESULT TUIDispatcher::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_DISPATCHER_WAKE) {
        RunPending();
        return 0;
    }
    return TWindowBase::WndProc(msg, wParam, lParam);
}

DWORD UIWaitFor(HANDLE h, DWORD timeoutMs) {
    if (!TUIDispatcher::IsUIThread()) return ::WaitForSingleObject(h, timeoutMs);
    const ULONGLONG start = ::GetTickCount64();
    for (;;) {
        TUIDispatcher* dispatcher = TUIDispatcher::Current();
        if (dispatcher) dispatcher->RunPending();
        // Delivers the messages other threads have sent to our windows; posted ones stay queued.
        MSG msg;
        ::PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);

        DWORD wait = INFINITE;
        if (timeoutMs != INFINITE) {
            ULONGLONG spent = ::GetTickCount64() - start;
            // Time is up: one last look, so a steady stream of work cannot stretch the wait.
            if (spent >= timeoutMs) return ::WaitForSingleObject(h, 0);
            wait = static_cast<DWORD>(timeoutMs - spent);
        }
        HANDLE handles[2] = {h, dispatcher ? dispatcher->WorkEvent() : nullptr};
        DWORD count = handles[1] ? 2 : 1;
        DWORD result = ::MsgWaitForMultipleObjectsEx(count, handles, wait, QS_SENDMESSAGE, MWMO_INPUTAVAILABLE);
        if (result == WAIT_OBJECT_0 || result == WAIT_ABANDONED_0 || result == WAIT_TIMEOUT || result == WAIT_FAILED)
            return result;
        // A queued item or a sent message: serve it and wait again.
    }
}

} // namespace qmo
