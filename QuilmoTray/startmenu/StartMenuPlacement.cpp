#include "startmenu/StartMenuPlacement.h"

#include "SharedNames.h"

#include <shellapi.h>

namespace qmo {

void AnchorFromStartButton(const RECT& b, const RECT& parent, const RECT& m, int windowWidth, int windowHeight,
                           int& anchorX, int& anchorY) {
    const int cx = m.left + (m.right - m.left) / 2;
    const int cy = m.top + (m.bottom - m.top) / 2;
    const bool vertical = (parent.right - parent.left) <= (parent.bottom - parent.top);
    if (!vertical) {
        anchorX = b.left;
        if (b.left >= cx && anchorX + windowWidth > m.right) anchorX = m.right - windowWidth;
    } else {
        anchorY = b.top;
        if (b.top >= cy && anchorY + windowHeight > m.bottom) anchorY = m.bottom - windowHeight;
    }
}

bool MenuPositionForTaskbar(UINT edge, const RECT& t, int anchorX, int anchorY, int clientWidth, int clientHeight,
                            POINT& position) {
    const int alongX = anchorX - t.left > 30 ? anchorX : t.left;
    const int alongY = anchorY - t.top > 30 ? anchorY : t.top;
    switch (edge) {
    case ABE_LEFT:
        position = {t.right, alongY};
        return true;
    case ABE_TOP:
        position = {alongX, t.bottom};
        return true;
    case ABE_RIGHT:
        position = {t.left - clientWidth, alongY};
        return true;
    case ABE_BOTTOM:
        position = {alongX, t.top - clientHeight};
        return true;
    default:
        return false;
    }
}

namespace {

bool SystemFindStartButton(RECT& button, RECT& parent) {
    HWND tray = ::FindWindowW(L"Shell_TrayWnd", nullptr);
    HWND rebar = tray ? ::FindWindowExW(tray, nullptr, L"ReBarWindow32", nullptr) : nullptr;
    HWND start = rebar ? ::FindWindowExW(rebar, nullptr, kStartButtonClassName, nullptr) : nullptr;
    if (!start) return false;
    return ::GetWindowRect(start, &button) && ::GetWindowRect(rebar, &parent);
}

bool SystemMonitorRect(POINT point, RECT& monitor) {
    MONITORINFO info{sizeof(info)};
    if (!::GetMonitorInfoW(::MonitorFromPoint(point, MONITOR_DEFAULTTONEAREST), &info)) return false;
    monitor = info.rcMonitor;
    return true;
}

bool SystemTaskbarPosition(UINT& edge, RECT& taskbar) {
    // The answer is a round trip to Explorer's process, and it follows the taskbar window: it is
    // kept for as long as that window stays where and as it was (moved, resized, hidden by
    // auto-hide or made anew by a new Explorer, it is asked again). UI thread only.
    static struct {
        HWND Tray = nullptr;
        RECT Window{};
        bool Visible = false;
        UINT Edge = 0;
        RECT Taskbar{};
    } kept;
    RECT window{};
    HWND tray = ::FindWindowW(L"Shell_TrayWnd", nullptr);
    const bool located = tray && ::GetWindowRect(tray, &window);
    const bool visible = located && ::IsWindowVisible(tray);
    if (located && kept.Tray == tray && ::EqualRect(&kept.Window, &window) && kept.Visible == visible) {
        edge = kept.Edge;
        taskbar = kept.Taskbar;
        return true;
    }
    kept.Tray = nullptr;
    APPBARDATA data{};
    data.cbSize = sizeof(data);
    if (!::SHAppBarMessage(ABM_GETTASKBARPOS, &data)) return false;
    edge = data.uEdge;
    taskbar = data.rc;
    // Wine 8 answers with a 1-pixel strip along the screen edge although its taskbar window is
    // 20 pixels thick; the menu would then cover the taskbar. The taskbar window itself is right.
    const bool horizontal = edge == ABE_TOP || edge == ABE_BOTTOM;
    const int thickness = horizontal ? taskbar.bottom - taskbar.top : taskbar.right - taskbar.left;
    if (thickness < 2 && visible) {
        const bool sameEdge = (edge == ABE_BOTTOM && window.bottom == taskbar.bottom) ||
            (edge == ABE_TOP && window.top == taskbar.top) || (edge == ABE_LEFT && window.left == taskbar.left) ||
            (edge == ABE_RIGHT && window.right == taskbar.right);
        if (sameEdge) taskbar = window;
    }
    if (located) kept = {tray, window, visible, edge, taskbar};
    return true;
}

} // namespace

TPlacementSeam SystemPlacementSeam() { return {&SystemFindStartButton, &SystemMonitorRect, &SystemTaskbarPosition}; }

} // namespace qmo
