// A lowered line of the classic bevel control (shape "top line"): a shadow line along the top
// and a highlight line below it, which a 1-pixel-high bevel clips away. UI thread only.
#pragma once

#include "controls/GraphicControl.h"

namespace qmo {

class TBevel : public TGraphicControl {
public:
    void Paint(HDC dc) override;
};

} // namespace qmo
