// Painting through an off-screen bitmap: the window's whole client area is drawn into a memory
// DC, then the invalid part is copied to the screen at once, so controls and rows drawn on top of
// a background never flicker. UI thread; no state between calls.
#pragma once

#include <windows.h>

#include <functional>

namespace qmo {

// Calls `draw` with a memory DC the size of `window`'s client area (and that area), then copies
// `rect` of it to `dc`. Nothing is drawn when the client area is empty or GDI is out of objects.
// A `dc` that is itself a memory DC is drawn on directly, clipped to `rect`.
void PaintBuffered(HWND window, HDC dc, const RECT& rect,
                   const std::function<void(HDC canvas, const RECT& client)>& draw);

// A 32-bit top-down DIB section of `width` x `height` pixels, its pixels at *bits; null when GDI
// has no room for it.
HBITMAP CreateDib32(int width, int height, void** bits);

// Paints `window` and its visible child windows, all of them through WM_PRINTCLIENT into one
// off-screen bitmap copied to the screen at once, each validated as it is drawn: one paint round
// for the whole window instead of one per window, for a window just shown. Children with a frame
// or scroll bars (which WM_PRINTCLIENT leaves out) keep their update region and paint themselves
// as usual, as does any window invalidated while it is drawn. Every other visible child must draw
// itself on WM_PRINTCLIENT (ours do, and so does the system's edit box). Not for windows showing
// a caret. False when nothing was painted (no DC or no memory): the windows then paint as usual.
bool PaintComposed(HWND window);

} // namespace qmo
