/*
 * Fills row 0 with the shadow colour and row 1 with the highlight, each through a brush freed
 * after its line.
 */
#include "controls/Bevel.h"

#include "UniqueHandle.h"

namespace qmo {

void TBevel::Paint(HDC dc) {
    auto line = [&](TColor color, int y) {
        qmo::TGdiBrush brush(::CreateSolidBrush(ColorToRGB(color)));
        RECT r{0, y, Width(), y + 1};
        ::FillRect(dc, &r, brush.Get());
    };
    line(clBtnShadow, 0);
    line(clBtnHighlight, 1);
}

} // namespace qmo
