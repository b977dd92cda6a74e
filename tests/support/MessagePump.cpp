#include "support/MessagePump.h"

namespace testsupport {

bool PumpUntil(const std::function<bool()>& pred, DWORD timeoutMs) {
    const ULONGLONG end = ::GetTickCount64() + timeoutMs;
    while (!pred()) {
        ULONGLONG now = ::GetTickCount64();
        if (now >= end) return false;
        // Wakes at least every 10 ms: the condition may be another process's window or a flag set
        // by another thread, and neither posts this thread a message.
        const DWORD wait = static_cast<DWORD>(end - now < 10 ? end - now : 10);
        ::MsgWaitForMultipleObjectsEx(0, nullptr, wait, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        MSG msg;
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
    }
    return true;
}

} // namespace testsupport
