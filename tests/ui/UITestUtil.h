// Helpers of the window tests: a message pump with a deadline and the thread's open menu.
#pragma once

#include <windows.h>

#include <functional>

namespace uitest {

// Handles messages until pred() holds; false when timeoutMs passed first.
inline bool PumpUntil(const std::function<bool()>& pred, DWORD timeoutMs = 10000) {
    const ULONGLONG end = ::GetTickCount64() + timeoutMs;
    while (!pred()) {
        ULONGLONG now = ::GetTickCount64();
        if (now >= end) return false;
        ::MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(end - now), QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        MSG msg;
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
    }
    return true;
}

// The visible popup-menu window ("#32768") of the calling thread, or null.
inline HWND OpenMenuWindow() {
    HWND found = nullptr;
    ::EnumThreadWindows(::GetCurrentThreadId(), [](HWND wnd, LPARAM param) -> BOOL {
        wchar_t name[16] = {};
        ::GetClassNameW(wnd, name, 16);
        if (lstrcmpW(name, L"#32768") == 0 && ::IsWindowVisible(wnd)) {
            *reinterpret_cast<HWND*>(param) = wnd;
            return FALSE;
        }
        return TRUE;
    }, reinterpret_cast<LPARAM>(&found));
    return found;
}

} // namespace uitest
