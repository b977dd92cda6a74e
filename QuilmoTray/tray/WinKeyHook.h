// The low-level keyboard hook that turns a tap of a Windows key into MSG_SHOWSTARTMENU, while
// Windows-key combinations still reach the system.
//
// Installed, removed and called on the UI thread only (a WH_KEYBOARD_LL hook runs on the thread
// that installed it, which must keep pumping messages); the state needs no lock.
#pragma once

#include <windows.h>

// The hook's state survives removal and reinstallation.
extern HHOOK HookHandle;
extern UINT LeftWinState; // WM_KEYDOWN or WM_KEYUP: the last message seen for the left key
extern UINT RightWinState;
extern bool Armed; // while set, Windows-key events are swallowed and a release toggles

// What the hook asks of and tells the system; tests feed event sequences through a stand-in.
struct TWinKeyHookSystem {
    SHORT (*GetAsyncKeyState)(int vk);
    void (*KeybdEvent)(BYTE vk, BYTE scan, DWORD flags, ULONG_PTR extra);
    BOOL (*PostMessage)(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);
};
extern TWinKeyHookSystem WinKeyHookSystem;

// The window that receives MSG_SHOWSTARTMENU: the tray form sets it when it is created.
void SetWinKeyHookTarget(HWND target, UINT showStartMenuMessage);
// The start button posts the same message; the tray form tells the two apart by asking, for each
// MSG_SHOWSTARTMENU it handles, whether it is one the hook posted to the current target (true once
// per such message, in order). A new target starts with none.
bool TakeWinKeyToggle();

void InstallWinKeyHook();
void RemoveWinKeyHook();
LRESULT CALLBACK WinKeyHookProc(int code, WPARAM message, LPARAM event);
