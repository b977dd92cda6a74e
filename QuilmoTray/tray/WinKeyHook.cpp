#include "tray/WinKeyHook.h"

namespace {

SHORT RealGetAsyncKeyState(int vk) { return ::GetAsyncKeyState(vk); }
void RealKeybdEvent(BYTE vk, BYTE scan, DWORD flags, ULONG_PTR extra) { ::keybd_event(vk, scan, flags, extra); }
BOOL RealPostMessage(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return ::PostMessageW(wnd, msg, wParam, lParam);
}

// The installed hook's object; the hook procedure gets no context of its own.
TWinKeyHook* GInstalled = nullptr;

} // namespace

TWinKeyHookSystem SystemWinKeyHookCalls() { return {&RealGetAsyncKeyState, &RealKeybdEvent, &RealPostMessage}; }

TWinKeyHook::TWinKeyHook(HWND target, UINT showStartMenuMessage, const TWinKeyHookSystem& system)
    : FTarget(target), FShowStartMenu(showStartMenuMessage), FSystem(system) {}

TWinKeyHook::~TWinKeyHook() { Remove(); }

bool TWinKeyHook::AnyInstalled() noexcept { return GInstalled != nullptr; }

void TWinKeyHook::Install() {
    if (FHook || GInstalled) return;
    FHook = ::SetWindowsHookExW(WH_KEYBOARD_LL, &Procedure, ::GetModuleHandleW(nullptr), 0);
    if (FHook) GInstalled = this;
}

void TWinKeyHook::Remove() {
    if (!FHook) return;
    ::UnhookWindowsHookEx(FHook);
    FHook = nullptr;
    if (GInstalled == this) GInstalled = nullptr;
}

bool TWinKeyHook::TakeToggle() {
    if (FPostedToggles == 0) return false;
    --FPostedToggles;
    return true;
}

bool TWinKeyHook::IsDown(int vk) const {
    // Only the high bit says "down now"; the low bit is about earlier presses.
    return (FSystem.GetAsyncKeyState(vk) & 0x8000) != 0;
}

LRESULT CALLBACK TWinKeyHook::Procedure(int code, WPARAM message, LPARAM event) {
    if (GInstalled) return GInstalled->Handle(code, message, event);
    return ::CallNextHookEx(nullptr, code, message, event);
}

LRESULT TWinKeyHook::Handle(int code, WPARAM message, LPARAM event) {
    if (code == HC_ACTION) {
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

        const DWORD vk = reinterpret_cast<const KBDLLHOOKSTRUCT*>(event)->vkCode;
        if ((m == WM_KEYDOWN || m == WM_KEYUP) && (vk == VK_LWIN || vk == VK_RWIN)) {
            (vk == VK_LWIN ? FLeft : FRight) = m;
            if (FArmed) {
                if (m == WM_KEYUP && FTarget && FSystem.PostMessage(FTarget, FShowStartMenu, 0, 0)) ++FPostedToggles;
                return 1;
            }
            if (m == WM_KEYUP) FArmed = true;
        } else if (FArmed && m == WM_KEYDOWN && (FLeft == WM_KEYDOWN || FRight == WM_KEYDOWN)) {
            // A combination: give the system the Windows-key press we swallowed, ahead of this key.
            FArmed = false;
            const BYTE key = FLeft == WM_KEYDOWN ? VK_LWIN : VK_RWIN;
            FSystem.KeybdEvent(key, key, KEYEVENTF_EXTENDEDKEY, 0);
        }
    }
    return ::CallNextHookEx(FHook, code, message, event);
}
