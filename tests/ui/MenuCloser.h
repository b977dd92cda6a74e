// Watches for the calling thread's popup menu from a timer (timers tick inside the menu's own
// loop) and closes it, remembering where it was; gives up and ends menu mode after a deadline.
#pragma once

#include "ui/Timer.h"
#include "UITestUtil.h"

#include <functional>

using namespace qmo;

namespace uitest {

class TMenuCloser {
public:
    // act(menuWindow) closes the menu; the default ends menu mode.
    explicit TMenuCloser(std::function<void(HWND)> act = [](HWND) { ::EndMenu(); }) : FAct(std::move(act)) {
        FTimer.SetInterval(20);
        FTimer.OnTimer = [this] {
            HWND menu = OpenMenuWindow();
            if (menu && !Found) {
                ::GetWindowRect(menu, &Rect);
                Found = true;
                FTimer.SetEnabled(false);
                FAct(menu);
            } else if (++FTicks > 500) {
                FTimer.SetEnabled(false);
                ::EndMenu();
            }
        };
    }
    bool Found = false;
    RECT Rect{};

private:
    std::function<void(HWND)> FAct;
    TTimer FTimer;
    int FTicks = 0;
};

} // namespace uitest
