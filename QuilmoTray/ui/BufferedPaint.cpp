#include "ui/BufferedPaint.h"

#include "UniqueHandle.h"

void PaintBuffered(HWND window, HDC dc, const RECT& rect,
                   const std::function<void(HDC canvas, const RECT& client)>& draw) {
    RECT client{};
    ::GetClientRect(window, &client);
    if (client.right <= 0 || client.bottom <= 0) return;
    qmo::TMemoryDC memory(::CreateCompatibleDC(dc));
    // A DIB section, not a compatible bitmap: its pixels are the process's own pages, returned
    // when it is deleted. Under Wine a compatible bitmap's pixels come from the C heap of the Unix
    // side, which keeps a window's worth of freed memory for good after every paint.
    void* bits = nullptr;
    qmo::TGdiBitmap bitmap(CreateDib32(client.right, client.bottom, &bits));
    if (!memory || !bitmap) return;
    qmo::TSelectObject select(memory.Get(), bitmap.Get());
    draw(memory.Get(), client);
    ::BitBlt(dc, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, memory.Get(), rect.left, rect.top,
             SRCCOPY);
}

HBITMAP CreateDib32(int width, int height, void** bits) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    return ::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, bits, nullptr, 0);
}
