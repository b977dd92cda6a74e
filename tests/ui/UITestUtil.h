// Helpers of the window tests: a message pump with a deadline and the thread's open menu.
#pragma once

#include "support/MessagePump.h"

#include <windows.h>

namespace uitest {

// Shared with the tests that start the real programs.
using testsupport::PumpUntil;

// The visible popup-menu window ("#32768") of the calling thread, or null.
inline HWND OpenMenuWindow() {
    HWND found = nullptr;
    ::EnumThreadWindows(
        ::GetCurrentThreadId(),
        [](HWND wnd, LPARAM param) -> BOOL {
            wchar_t name[16] = {};
            ::GetClassNameW(wnd, name, 16);
            if (lstrcmpW(name, L"#32768") == 0 && ::IsWindowVisible(wnd)) {
                *reinterpret_cast<HWND*>(param) = wnd;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

} // namespace uitest
