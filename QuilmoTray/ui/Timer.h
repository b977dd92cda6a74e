// A window timer: calls OnTimer every Interval milliseconds while enabled. It ticks through a
// message-only window of its own, so it works in any message loop of the thread that armed it
// (also inside menus and message boxes).
//
// Lives on the user-interface thread, usually as a member of a form; like the classic timer
// component it starts enabled with an interval of 1000 ms.
#pragma once

#include "ui/WindowBase.h"

#include <functional>

namespace qmo {

class TTimer final : private TWindowBase {
public:
    TTimer();
    ~TTimer() override;

    [[nodiscard]] UINT Interval() const noexcept { return FInterval; }
    void SetInterval(UINT ms);
    [[nodiscard]] bool Enabled() const noexcept { return FEnabled; }
    void SetEnabled(bool enabled);

    std::function<void()> OnTimer;

private:
    void UpdateTimer();
    void CreateParams(TCreateParams& params) override;
    LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

    UINT FInterval = 1000;
    bool FEnabled = true;
};

} // namespace qmo
