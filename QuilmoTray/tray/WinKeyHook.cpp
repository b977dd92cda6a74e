#include "tray/WinKeyHook.h"

HHOOK HookHandle = nullptr;
UINT LeftWinState = WM_KEYUP;
UINT RightWinState = WM_KEYUP;
bool Armed = true;

namespace {

SHORT RealGetAsyncKeyState(int vk) { return ::GetAsyncKeyState(vk); }
void RealKeybdEvent(BYTE vk, BYTE scan, DWORD flags, ULONG_PTR extra) { ::keybd_event(vk, scan, flags, extra); }
BOOL RealPostMessage(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return ::PostMessageW(wnd, msg, wParam, lParam);
}

HWND GTarget = nullptr;
UINT GShowStartMenu = 0;
unsigned GPostedToggles = 0; // posted to GTarget and not yet taken

bool IsDown(int vk) {
    // Only the high bit says "down now"; the low bit is about earlier presses.
    return (WinKeyHookSystem.GetAsyncKeyState(vk) & 0x8000) != 0;
}

} // namespace

TWinKeyHookSystem WinKeyHookSystem = {&RealGetAsyncKeyState, &RealKeybdEvent, &RealPostMessage};

void SetWinKeyHookTarget(HWND target, UINT showStartMenuMessage) {
    GTarget = target;
    GShowStartMenu = showStartMenuMessage;
    GPostedToggles = 0;
}

bool TakeWinKeyToggle() {
    if (GPostedToggles == 0) return false;
    --GPostedToggles;
    return true;
}

void InstallWinKeyHook() {
    if (HookHandle) return;
    HookHandle = ::SetWindowsHookExW(WH_KEYBOARD_LL, &WinKeyHookProc, ::GetModuleHandleW(nullptr), 0);
}

void RemoveWinKeyHook() {
    if (!HookHandle) return;
    ::UnhookWindowsHookEx(HookHandle);
    HookHandle = nullptr;
}

LRESULT CALLBACK WinKeyHookProc(int code, WPARAM message, LPARAM event) {
    if (code == HC_ACTION) {
        UINT m = static_cast<UINT>(message);
        if (m == WM_SYSKEYDOWN) m = WM_KEYDOWN;
        else if (m == WM_SYSKEYUP) m = WM_KEYUP;

        // A Windows key the system already regards as down was pressed before we saw it (or by
        // someone else): let its combination and release through untouched.
        if (IsDown(VK_LWIN) && LeftWinState == WM_KEYUP) {
            LeftWinState = WM_KEYDOWN;
            Armed = false;
        }
        if (IsDown(VK_RWIN) && RightWinState == WM_KEYUP) {
            RightWinState = WM_KEYDOWN;
            Armed = false;
        }

        const DWORD vk = reinterpret_cast<const KBDLLHOOKSTRUCT*>(event)->vkCode;
        if ((m == WM_KEYDOWN || m == WM_KEYUP) && (vk == VK_LWIN || vk == VK_RWIN)) {
            (vk == VK_LWIN ? LeftWinState : RightWinState) = m;
            if (Armed) {
                if (m == WM_KEYUP && GTarget && WinKeyHookSystem.PostMessage(GTarget, GShowStartMenu, 0, 0))
                    ++GPostedToggles;
                return 1;
            }
            if (m == WM_KEYUP) Armed = true;
        } else if (Armed && m == WM_KEYDOWN && (LeftWinState == WM_KEYDOWN || RightWinState == WM_KEYDOWN)) {
            // A combination: give the system the Windows-key press we swallowed, ahead of this key.
            Armed = false;
            BYTE key = LeftWinState == WM_KEYDOWN ? VK_LWIN : VK_RWIN;
            WinKeyHookSystem.KeybdEvent(key, key, KEYEVENTF_EXTENDEDKEY, 0);
        }
    }
    return ::CallNextHookEx(HookHandle, code, message, event);
}
