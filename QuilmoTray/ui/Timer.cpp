/*
 * One Windows timer with a fixed id is armed on a message-only window, which is created only when
 * an enabled, non-zero interval needs it. Every change of interval or enabled state kills the
 * timer and arms it again through UpdateTimer.
 */
#include "ui/Timer.h"

namespace qmo {

namespace {
const UINT_PTR kTimerId = 1;
}

TTimer::TTimer() : TWindowBase(L"TTimerWindow") { UpdateTimer(); }

TTimer::~TTimer() {
    if (HandleAllocated()) ::KillTimer(Handle(), kTimerId);
}

void TTimer::SetInterval(UINT ms) {
    if (ms == FInterval) return;
    FInterval = ms;
    UpdateTimer();
}

void TTimer::SetEnabled(bool enabled) {
    if (enabled == FEnabled) return;
    FEnabled = enabled;
    UpdateTimer();
}

void TTimer::UpdateTimer() {
    if (HandleAllocated()) ::KillTimer(Handle(), kTimerId);
    if (FEnabled && FInterval > 0 && CreateHandle()) ::SetTimer(Handle(), kTimerId, FInterval, nullptr);
}

void TTimer::CreateParams(TCreateParams& params) { params.Parent = HWND_MESSAGE; }

LRESULT TTimer::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_TIMER && wParam == kTimerId) {
        // A WM_TIMER already posted stays queued after KillTimer, so a tick that arrives after
        // disabling is dropped here.
        if (FEnabled && OnTimer) OnTimer();
        return 0;
    }
    return TWindowBase::WndProc(msg, wParam, lParam);
}

} // namespace qmo
