// The low-level keyboard hook that turns a tap of a Windows key into the show-start-menu message,
// while Windows-key combinations still reach the system; and the type-ahead: from a tap (or a
// start-button opening) until the menu's search box has the focus, the keys typed are held back
// from the window that had the focus, in order, and then given to the search box, or back to that
// window when no menu opens within a second.
//
// One per resident program, owned by the tray form. The hook runs on a thread of its own that
// does nothing but answer the hook and carry out the commands below: Windows removes a low-level
// hook silently when its thread does not answer in time, and the user-interface thread is often
// busy. The public methods are called on the owner's thread; Handle runs on the hook's thread
// (tests may drive it directly on theirs, with no hook installed). The state survives removal and
// reinstallation.
#pragma once

#include <windows.h>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace qmo {

// What the hook asks of and tells the system; tests feed event sequences through a stand-in.
struct TWinKeyHookSystem {
    SHORT (*GetAsyncKeyState)(int vk);
    void (*KeybdEvent)(BYTE vk, BYTE scan, DWORD flags, ULONG_PTR extra);
    BOOL (*PostMessage)(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);
    UINT (*SendInput)(UINT count, INPUT* inputs, int size);
};
TWinKeyHookSystem SystemWinKeyHookCalls();

class TWinKeyHook {
public:
    // `target` receives `showStartMenuMessage` for each tap. The hook's thread starts here.
    TWinKeyHook(HWND target, UINT showStartMenuMessage, const TWinKeyHookSystem& system = SystemWinKeyHookCalls());
    // Removes the hook and ends its thread; held keys are given back first.
    ~TWinKeyHook();
    TWinKeyHook(const TWinKeyHook&) = delete;
    TWinKeyHook& operator=(const TWinKeyHook&) = delete;

    // All idempotent, and done when they return. Only one hook of a process is installed at a
    // time: the system calls the procedure without a context, so it finds the installed object
    // through one process-wide reference.
    void Install();
    void Remove();
    // Removes and installs it again, if it was on: for the moments after which Windows may have
    // dropped it without a word (the session unlocked, a resume, a display change).
    void Reinstall();
    [[nodiscard]] bool Installed() const noexcept { return FInstalled; }
    // How often the hook was installed so far (each reinstallation counts).
    [[nodiscard]] unsigned Installations() const noexcept { return FInstallations; }
    // Whether any hook object of the process is installed now.
    [[nodiscard]] static bool AnyInstalled() noexcept;

    // The start button posts the same message; the tray form tells the two apart by asking, for
    // each such message it handles, whether it is one this hook posted (true once per such
    // message, in order).
    [[nodiscard]] bool TakeToggle();

    // The type-ahead, carried out on the hook's thread in order with the keys: a menu is about
    // to open (a start-button click); the search box has the focus; no menu opens after all.
    void HoldKeys();
    void DeliverHeld();
    void GiveBackHeld();
    // How long held keys wait for the search box before they go back.
    static constexpr DWORD kHoldMs = 1000;
    // After the keys were given on, the hook goes on taking the keys and sending them on itself for
    // a moment: the window system may still route the user's keys through the window that had the
    // focus, out of order or not at all (Wine does, until its own focus has moved). Keys are sent
    // on in the order they were typed once they are this old, so a late one still finds its place.
    static constexpr DWORD kSettleMs = 400;
    static constexpr DWORD kReorderMs = 120;

    // One keyboard event as the system hands it to the hook; 1: swallowed, else what the next
    // hook answered.
    LRESULT Handle(int code, WPARAM message, LPARAM event);

    // The last message seen for each Windows key (WM_KEYDOWN or WM_KEYUP), whether a Windows-key
    // event is swallowed now (a release then toggles the menu), and whether keys are being held.
    [[nodiscard]] UINT LeftState() const noexcept { return FLeft; }
    [[nodiscard]] UINT RightState() const noexcept { return FRight; }
    [[nodiscard]] bool Armed() const noexcept { return FArmed; }
    [[nodiscard]] bool Holding() const noexcept { return FHold != THold::Idle; }

private:
    enum class THold { Idle, Holding, Forwarding };
    struct THeldKey {
        WORD Vk, Scan;
        DWORD Flags; // KEYEVENTF_KEYUP, KEYEVENTF_EXTENDEDKEY
        DWORD Time; // when it was typed (the event's time stamp)
        ULONGLONG Arrived; // when the hook saw it
    };
    class TThreadHost;

    static LRESULT CALLBACK Procedure(int code, WPARAM message, LPARAM event);
    [[nodiscard]] bool IsDown(int vk) const;
    // Runs `command` on the hook's thread and returns once it ran.
    void RunOnHookThread(std::function<void()> command);
    // The hook's thread.
    void DoInstall();
    void DoRemove();
    void StartHolding();
    // Starts sending the held keys on (to the search box, or back where they were typed).
    void StartForwarding();
    // Sends on, marked as ours and in the order typed, the held keys old enough (or all).
    void Forward(bool all);
    // The hold time, the sending on and the end of the settling; the time to wait until next.
    DWORD CheckTimes();
    // A key event of the user while holding: kept; false when it is not one to hold.
    bool Hold(const KBDLLHOOKSTRUCT& key, bool up);

    HWND FTarget;
    UINT FShowStartMenu;
    TWinKeyHookSystem FSystem;
    HHOOK FHook = nullptr;
    std::atomic<bool> FInstalled{false};
    std::atomic<unsigned> FInstallations{0};
    UINT FLeft = WM_KEYUP;
    UINT FRight = WM_KEYUP;
    bool FArmed = true;
    std::atomic<unsigned> FPostedToggles{0}; // posted to FTarget and not yet taken

    // The type-ahead's state; the hook's thread only.
    THold FHold = THold::Idle;
    ULONGLONG FHoldUntil = 0; // Holding: when the keys go back; Forwarding: when it ends
    std::deque<THeldKey> FHeld;
    std::vector<WORD> FHeldDown; // keys whose press was held: their release is held too

    std::unique_ptr<TThreadHost> FThread;
};

} // namespace qmo
