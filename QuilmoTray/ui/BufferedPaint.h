// Painting through an off-screen bitmap: the window's whole client area is drawn into a memory
// DC, then the invalid part is copied to the screen at once, so controls and rows drawn on top of
// a background never flicker. UI thread; no state between calls.
#pragma once

#include <windows.h>

#include <functional>

// Calls `draw` with a memory DC the size of `window`'s client area (and that area), then copies
// `rect` of it to `dc`. Nothing is drawn when the client area is empty or GDI is out of objects.
void PaintBuffered(HWND window, HDC dc, const RECT& rect,
                   const std::function<void(HDC canvas, const RECT& client)>& draw);

// A 32-bit top-down DIB section of `width` x `height` pixels, its pixels at *bits; null when GDI
// has no room for it.
HBITMAP CreateDib32(int width, int height, void** bits);
