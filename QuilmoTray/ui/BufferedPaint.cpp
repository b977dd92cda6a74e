#include "ui/BufferedPaint.h"

#include "UniqueHandle.h"

void PaintBuffered(HWND window, HDC dc, const RECT& rect,
                   const std::function<void(HDC canvas, const RECT& client)>& draw) {
    RECT client{};
    ::GetClientRect(window, &client);
    if (client.right <= 0 || client.bottom <= 0) return;
    qmo::TMemoryDC memory(::CreateCompatibleDC(dc));
    qmo::TGdiBitmap bitmap(::CreateCompatibleBitmap(dc, client.right, client.bottom));
    if (!memory || !bitmap) return;
    qmo::TSelectObject select(memory.Get(), bitmap.Get());
    draw(memory.Get(), client);
    ::BitBlt(dc, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, memory.Get(), rect.left, rect.top,
             SRCCOPY);
}
