// The low-level keyboard hook that turns a tap of a Windows key into the show-start-menu message,
// while Windows-key combinations still reach the system.
//
// One per resident program, owned by the tray form. Installed, removed and called on the thread
// that made it (a WH_KEYBOARD_LL hook runs on the thread that installed it, which must keep
// pumping messages); the state needs no lock. The state survives removal and reinstallation.
#pragma once

#include <windows.h>

// What the hook asks of and tells the system; tests feed event sequences through a stand-in.
struct TWinKeyHookSystem {
    SHORT (*GetAsyncKeyState)(int vk);
    void (*KeybdEvent)(BYTE vk, BYTE scan, DWORD flags, ULONG_PTR extra);
    BOOL (*PostMessage)(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);
};
TWinKeyHookSystem SystemWinKeyHookCalls();

class TWinKeyHook {
public:
    // `target` receives `showStartMenuMessage` for each tap.
    TWinKeyHook(HWND target, UINT showStartMenuMessage, const TWinKeyHookSystem& system = SystemWinKeyHookCalls());
    ~TWinKeyHook();
    TWinKeyHook(const TWinKeyHook&) = delete;
    TWinKeyHook& operator=(const TWinKeyHook&) = delete;

    // Both idempotent. Only one hook of a process is installed at a time: the system calls the
    // procedure without a context, so it finds the installed object through one process-wide
    // reference.
    void Install();
    void Remove();
    [[nodiscard]] bool Installed() const noexcept { return FHook != nullptr; }
    // Whether any hook object of the process is installed now.
    [[nodiscard]] static bool AnyInstalled() noexcept;

    // The start button posts the same message; the tray form tells the two apart by asking, for
    // each such message it handles, whether it is one this hook posted (true once per such
    // message, in order).
    [[nodiscard]] bool TakeToggle();

    // One keyboard event as the system hands it to the hook; 1: swallowed, else what the next
    // hook answered. Tests feed sequences here.
    LRESULT Handle(int code, WPARAM message, LPARAM event);

    // The last message seen for each Windows key (WM_KEYDOWN or WM_KEYUP), and whether a
    // Windows-key event is swallowed now (a release then toggles the menu).
    [[nodiscard]] UINT LeftState() const noexcept { return FLeft; }
    [[nodiscard]] UINT RightState() const noexcept { return FRight; }
    [[nodiscard]] bool Armed() const noexcept { return FArmed; }

private:
    static LRESULT CALLBACK Procedure(int code, WPARAM message, LPARAM event);
    [[nodiscard]] bool IsDown(int vk) const;

    HWND FTarget;
    UINT FShowStartMenu;
    TWinKeyHookSystem FSystem;
    HHOOK FHook = nullptr;
    UINT FLeft = WM_KEYUP;
    UINT FRight = WM_KEYUP;
    bool FArmed = true;
    unsigned FPostedToggles = 0; // posted to FTarget and not yet taken
};
