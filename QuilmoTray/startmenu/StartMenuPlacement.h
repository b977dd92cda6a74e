// Where the start menu opens: next to the deskband's start button, flush against the taskbar.
// The arithmetic is plain; the three questions to the system go through a TPlacementSeam, so
// tests can put the taskbar on any edge.
#pragma once

#include <windows.h>

namespace qmo {

// The anchor rule: with a horizontal taskbar (the button's parent not wider than high means
// vertical) anchorX becomes the button's left, kept inside the monitor's right edge when the
// button lies in the right half; with a vertical one anchorY likewise. The other anchor is kept.
void AnchorFromStartButton(const RECT& button, const RECT& buttonParent, const RECT& monitor, int windowWidth,
                           int windowHeight, int& anchorX, int& anchorY);
// The window's top-left corner for a taskbar edge (ABE_...) and rectangle; false (position
// unchanged) for an unknown edge. The anchor counts only when it lies more than 30 pixels past
// the taskbar's start.
[[nodiscard]] bool MenuPositionForTaskbar(UINT edge, const RECT& taskbar, int anchorX, int anchorY, int clientWidth,
                                          int clientHeight, POINT& position);

struct TPlacementSeam {
    // The start button's window rectangle and its parent's (the rebar); false when there is none.
    bool (*FindStartButton)(RECT& button, RECT& buttonParent);
    // The monitor nearest to a point.
    bool (*MonitorRect)(POINT point, RECT& monitor);
    // The taskbar's edge and rectangle.
    bool (*TaskbarPosition)(UINT& edge, RECT& taskbar);
};
// The seam's values for the running system.
TPlacementSeam SystemPlacementSeam();

} // namespace qmo
