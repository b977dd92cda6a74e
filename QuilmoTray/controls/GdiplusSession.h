// GDI+ for the length of one drawing: loaded from the system folder and started when the object
// is made, shut down and unloaded when it goes. The resident program draws with GDI+ only when the
// start menu's gradient is made anew (a new colour or size), so keeping it loaded would hold its
// image and heaps (0.5 MB and more under Wine) for nothing. UI thread; one session at a time.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>

namespace qmo {

class TGdiplusSession {
public:
    TGdiplusSession();
    ~TGdiplusSession();
    TGdiplusSession(const TGdiplusSession&) = delete;
    TGdiplusSession& operator=(const TGdiplusSession&) = delete;

    // GDI+ could be loaded and started.
    [[nodiscard]] bool Ok() const noexcept { return FToken != 0; }

    // Fills (x, y, width, height) on `dc` with a vertical linear gradient defined over
    // (0, 0, brushWidth, brushHeight) from ARGB `from` at its top to `to` at its bottom, tiled
    // beyond it (GDI+'s LinearGradientModeVertical with WrapModeTile). False when GDI+ failed.
    bool FillVerticalGradient(HDC dc, float x, float y, float width, float height, float brushWidth, float brushHeight,
                              uint32_t from, uint32_t to) const;

private:
    struct TApi;
    HMODULE FModule = nullptr;
    std::unique_ptr<TApi> FApi;
    ULONG_PTR FToken = 0;
};

} // namespace qmo
