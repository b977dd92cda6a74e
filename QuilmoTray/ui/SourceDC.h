// A memory DC with a bitmap selected into it, the source of a copy onto a canvas. Each thread
// keeps one such DC for good instead of making one per copy: making a DC costs a round of driver
// set-up every time (under Wine an X flush too), and a menu's paint copies a few dozen pictures.
// A second one alive at once on the same thread (a copy between two bitmaps) gets a DC of its own.
#pragma once

#include "UniqueHandle.h"

#include <windows.h>

namespace qmo {

class TSourceDC {
public:
    explicit TSourceDC(HBITMAP bitmap) noexcept;
    ~TSourceDC();
    TSourceDC(const TSourceDC&) = delete;
    TSourceDC& operator=(const TSourceDC&) = delete;

    // The DC, or null when no DC could be made or the bitmap could not be selected.
    [[nodiscard]] HDC Get() const noexcept { return FSelected ? FDc : nullptr; }
    explicit operator bool() const noexcept { return Get() != nullptr; }

private:
    HDC FDc = nullptr;
    HGDIOBJ FOld = nullptr;
    bool FSelected = false;
    bool FKept = false; // the thread's kept DC, given back when this ends
    qmo::TMemoryDC FOwn;
};

} // namespace qmo
