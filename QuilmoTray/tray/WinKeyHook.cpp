#include "tray/WinKeyHook.h"

#include "sysutil/Trace.h"

#include "UniqueHandle.h"

#include <process.h>

#include <algorithm>
#include <utility>

namespace qmo {

namespace {

SHORT RealGetAsyncKeyState(int vk) { return ::GetAsyncKeyState(vk); }
void RealKeybdEvent(BYTE vk, BYTE scan, DWORD flags, ULONG_PTR extra) { ::keybd_event(vk, scan, flags, extra); }
BOOL RealPostMessage(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return ::PostMessageW(wnd, msg, wParam, lParam);
}
UINT RealSendInput(UINT count, INPUT* inputs, int size) { return ::SendInput(count, inputs, size); }

// The installed hook's object; the hook procedure gets no context of its own.
std::atomic<TWinKeyHook*> GInstalled{nullptr};

// Marks the keys the type-ahead sends on, so the hook lets them through.
constexpr ULONG_PTR kReplayTag = 0x514D4F54; // "QMOT"
// Whether the event stamp `a` is before `b`, across the wrap of the tick count.
bool Before(DWORD a, DWORD b) { return static_cast<LONG>(a - b) < 0; }

} // namespace

TWinKeyHookSystem SystemWinKeyHookCalls() {
    return {&RealGetAsyncKeyState, &RealKeybdEvent, &RealPostMessage, &RealSendInput};
}

// The hook's thread: waits for commands, answers the hook (the system calls it while the thread
// looks at its messages) and ends the holding of keys when its time is up.
class TWinKeyHook::TThreadHost {
public:
    explicit TThreadHost(TWinKeyHook& owner)
        : FOwner(owner),
          FWake(::CreateEventW(nullptr, FALSE, FALSE, nullptr)),
          FStop(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
        unsigned id = 0;
        FThread.Reset(reinterpret_cast<HANDLE>(::_beginthreadex(nullptr, 64 * 1024, &Main, this, 0, &id)));
        FThreadId = id;
    }
    ~TThreadHost() {
        if (FStop) ::SetEvent(FStop.Get());
        if (FThread) ::WaitForSingleObject(FThread.Get(), INFINITE);
    }
    TThreadHost(const TThreadHost&) = delete;
    TThreadHost& operator=(const TThreadHost&) = delete;

    [[nodiscard]] bool Running() const noexcept { return FThread && FWake && FStop; }
    [[nodiscard]] DWORD ThreadId() const noexcept { return FThreadId; }

    void Post(std::function<void()> command, HANDLE done = nullptr) {
        {
            std::lock_guard lock(FLock);
            FCommands.push_back({std::move(command), done});
        }
        ::SetEvent(FWake.Get());
    }
    // Queues `command` and waits until it ran (or the thread is gone).
    void Run(std::function<void()> command) {
        qmo::TKernelHandle done(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
        if (!done) return;
        Post(std::move(command), done.Get());
        const HANDLE handles[] = {done.Get(), FThread.Get()};
        ::WaitForMultipleObjects(2, handles, FALSE, INFINITE);
    }

private:
    struct TCommand {
        std::function<void()> Run;
        HANDLE Done;
    };

    static unsigned __stdcall Main(void* param) {
        static_cast<TThreadHost*>(param)->Loop();
        return 0;
    }

    void Loop() {
        MSG msg;
        ::PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE); // the queue the hook's calls come through
        for (;;) {
            const DWORD timeout = FOwner.CheckTimes();
            const HANDLE handles[] = {FStop.Get(), FWake.Get()};
            const DWORD woke = ::MsgWaitForMultipleObjectsEx(2, handles, timeout, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
            if (woke == WAIT_OBJECT_0) break;
            RunCommands();
            while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&msg);
        }
        RunCommands();
        // Keys still held go on rather than being lost.
        if (FOwner.FHold != THold::Idle) FOwner.Forward(true);
        FOwner.DoRemove();
    }

    void RunCommands() {
        std::deque<TCommand> commands;
        {
            std::lock_guard lock(FLock);
            commands.swap(FCommands);
        }
        for (TCommand& command : commands) {
            try {
                command.Run();
            } catch (...) {
                TraceCaught();
            }
            if (command.Done) ::SetEvent(command.Done);
        }
    }

    TWinKeyHook& FOwner;
    qmo::TKernelHandle FWake, FStop, FThread;
    DWORD FThreadId = 0;
    std::mutex FLock;
    std::deque<TCommand> FCommands;
};

TWinKeyHook::TWinKeyHook(HWND target, UINT showStartMenuMessage, const TWinKeyHookSystem& system)
    : FTarget(target), FShowStartMenu(showStartMenuMessage), FSystem(system) {
    FThread = std::make_unique<TThreadHost>(*this);
    if (!FThread->Running()) {
        TraceError(::GetLastError());
        FThread.reset();
    }
}

TWinKeyHook::~TWinKeyHook() {
    FThread.reset(); // gives held keys back and removes the hook on its thread
    DoRemove();
}

bool TWinKeyHook::AnyInstalled() noexcept { return GInstalled.load() != nullptr; }

void TWinKeyHook::RunOnHookThread(std::function<void()> command) {
    if (FThread) FThread->Run(std::move(command));
}

void TWinKeyHook::Install() {
    RunOnHookThread([this] { DoInstall(); });
}

void TWinKeyHook::Remove() {
    RunOnHookThread([this] { DoRemove(); });
    DoRemove(); // without a thread of its own there is nothing to remove but the reference
}

void TWinKeyHook::Reinstall() {
    RunOnHookThread([this] {
        if (!FHook) return;
        DoRemove();
        DoInstall();
    });
}

void TWinKeyHook::DoInstall() {
    if (FHook) return;
    TWinKeyHook* none = nullptr;
    if (!GInstalled.compare_exchange_strong(none, this)) return;
    FHook = ::SetWindowsHookExW(WH_KEYBOARD_LL, &Procedure, ::GetModuleHandleW(nullptr), 0);
    if (!FHook) {
        TraceError(::GetLastError());
        GInstalled = nullptr;
    }
    FInstalled = FHook != nullptr;
    if (FHook) ++FInstallations;
}

void TWinKeyHook::DoRemove() {
    if (FHook) {
        ::UnhookWindowsHookEx(FHook);
        FHook = nullptr;
    }
    TWinKeyHook* self = this;
    GInstalled.compare_exchange_strong(self, nullptr);
    FInstalled = false;
}

bool TWinKeyHook::TakeToggle() {
    unsigned posted = FPostedToggles.load();
    while (posted != 0)
        if (FPostedToggles.compare_exchange_weak(posted, posted - 1)) return true;
    return false;
}

void TWinKeyHook::HoldKeys() {
    if (FThread) FThread->Post([this] { StartHolding(); });
}

void TWinKeyHook::DeliverHeld() {
    if (FThread) FThread->Post([this] { StartForwarding(); });
}

void TWinKeyHook::GiveBackHeld() { DeliverHeld(); }

void TWinKeyHook::StartHolding() {
    if (FHold != THold::Idle) return;
    FHold = THold::Holding;
    FHoldUntil = ::GetTickCount64() + kHoldMs;
}

void TWinKeyHook::StartForwarding() {
    if (FHold != THold::Holding) return;
    FHold = THold::Forwarding;
    FHoldUntil = ::GetTickCount64() + kSettleMs;
    Forward(true);
}

void TWinKeyHook::Forward(bool all) {
    if (FHeld.empty()) return;
    std::stable_sort(FHeld.begin(), FHeld.end(),
                     [](const THeldKey& a, const THeldKey& b) { return Before(a.Time, b.Time); });
    const ULONGLONG now = ::GetTickCount64();
    std::vector<INPUT> inputs;
    while (!FHeld.empty() && (all || FHeld.front().Arrived + kReorderMs <= now)) {
        const THeldKey& key = FHeld.front();
        INPUT in{};
        in.type = INPUT_KEYBOARD;
        in.ki.wVk = key.Vk;
        in.ki.wScan = key.Scan;
        in.ki.dwFlags = key.Flags;
        in.ki.dwExtraInfo = kReplayTag;
        inputs.push_back(in);
        FHeld.pop_front();
    }
    if (inputs.empty()) return;
    const UINT count = static_cast<UINT>(inputs.size());
    if (FSystem.SendInput(count, inputs.data(), sizeof(INPUT)) < count) TraceError(::GetLastError());
}

DWORD TWinKeyHook::CheckTimes() {
    if (FHold == THold::Idle) return INFINITE;
    const ULONGLONG now = ::GetTickCount64();
    // Holding: no menu took the keys in time, they go back where they were typed.
    if (FHold == THold::Holding && now >= FHoldUntil) StartForwarding();
    if (FHold == THold::Holding) return static_cast<DWORD>(FHoldUntil - now);
    Forward(false);
    if (now >= FHoldUntil && FHeld.empty()) {
        FHold = THold::Idle;
        FHeldDown.clear();
        return INFINITE;
    }
    return 20;
}

bool TWinKeyHook::Hold(const KBDLLHOOKSTRUCT& key, bool up) {
    const WORD vk = static_cast<WORD>(key.vkCode);
    auto down = std::find(FHeldDown.begin(), FHeldDown.end(), vk);
    if (FHold == THold::Forwarding) {
        // Everything goes on in the order typed now, releases too.
    } else if (up) {
        // A release whose press went through before the holding began goes through too.
        if (down == FHeldDown.end()) return false;
        FHeldDown.erase(down);
    } else if (down == FHeldDown.end()) {
        FHeldDown.push_back(vk);
    }
    DWORD flags = up ? KEYEVENTF_KEYUP : 0;
    if (key.flags & LLKHF_EXTENDED) flags |= KEYEVENTF_EXTENDEDKEY;
    FHeld.push_back({vk, static_cast<WORD>(key.scanCode), flags, key.time, ::GetTickCount64()});
    return true;
}

bool TWinKeyHook::IsDown(int vk) const {
    // Only the high bit says "down now"; the low bit is about earlier presses.
    return (FSystem.GetAsyncKeyState(vk) & 0x8000) != 0;
}

LRESULT CALLBACK TWinKeyHook::Procedure(int code, WPARAM message, LPARAM event) {
    if (TWinKeyHook* hook = GInstalled.load()) return hook->Handle(code, message, event);
    return ::CallNextHookEx(nullptr, code, message, event);
}

LRESULT TWinKeyHook::Handle(int code, WPARAM message, LPARAM event) {
    if (code == HC_ACTION) {
        const auto& key = *reinterpret_cast<const KBDLLHOOKSTRUCT*>(event);
        if (key.dwExtraInfo == kReplayTag) return ::CallNextHookEx(FHook, code, message, event); // ours

        UINT m = static_cast<UINT>(message);
        if (m == WM_SYSKEYDOWN) m = WM_KEYDOWN;
        else if (m == WM_SYSKEYUP) m = WM_KEYUP;

        // A Windows key the system already regards as down was pressed before we saw it (or by
        // someone else): let its combination and release through untouched.
        if (IsDown(VK_LWIN) && FLeft == WM_KEYUP) {
            FLeft = WM_KEYDOWN;
            FArmed = false;
        }
        if (IsDown(VK_RWIN) && FRight == WM_KEYUP) {
            FRight = WM_KEYDOWN;
            FArmed = false;
        }

        const DWORD vk = key.vkCode;
        const bool winKey = vk == VK_LWIN || vk == VK_RWIN;
        const bool winDown = FLeft == WM_KEYDOWN || FRight == WM_KEYDOWN;
        if ((m == WM_KEYDOWN || m == WM_KEYUP) && winKey) {
            (vk == VK_LWIN ? FLeft : FRight) = m;
            if (FArmed) {
                if (m == WM_KEYUP && FTarget && FSystem.PostMessage(FTarget, FShowStartMenu, 0, 0)) {
                    ++FPostedToggles;
                    // The keys typed from now on are for the menu's search box.
                    if (FThread && ::GetCurrentThreadId() == FThread->ThreadId()) StartHolding();
                }
                return 1;
            }
            if (m == WM_KEYUP) FArmed = true;
        } else if (FArmed && m == WM_KEYDOWN && winDown) {
            // A combination: give the system the Windows-key press we swallowed, ahead of this key.
            FArmed = false;
            const BYTE winVk = FLeft == WM_KEYDOWN ? VK_LWIN : VK_RWIN;
            FSystem.KeybdEvent(winVk, winVk, KEYEVENTF_EXTENDEDKEY, 0);
        } else if (FHold != THold::Idle && !winDown && (m == WM_KEYDOWN || m == WM_KEYUP) && Hold(key, m == WM_KEYUP)) {
            return 1;
        }
    }
    return ::CallNextHookEx(FHook, code, message, event);
}

} // namespace qmo
