#include "ui/BufferedPaint.h"

#include "UniqueHandle.h"

#include <vector>

namespace qmo {

void PaintBuffered(HWND window, HDC dc, const RECT& rect,
                   const std::function<void(HDC canvas, const RECT& client)>& draw) {
    RECT client{};
    ::GetClientRect(window, &client);
    if (client.right <= 0 || client.bottom <= 0) return;
    if (::GetObjectType(dc) == OBJ_MEMDC) {
        // Already off screen (WM_PRINTCLIENT, a composed paint): a second picture would only be
        // one more allocation and copy.
        const int saved = ::SaveDC(dc);
        ::IntersectClipRect(dc, rect.left, rect.top, rect.right, rect.bottom);
        draw(dc, client);
        ::RestoreDC(dc, saved);
        return;
    }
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

namespace {

struct TComposedWindow {
    HWND Window;
    RECT Bounds; // in the client coordinates of the window being composed
    int Depth; // 0 for it, 1 for its children, ...
    bool Framed; // has a non-client area: paints itself
};

// The visible windows under `parent` in paint order: each window before its children, and
// siblings from the bottom of the z-order up, as they would cover one another on the screen.
void CollectVisibleChildren(HWND top, HWND parent, int depth, std::vector<TComposedWindow>& out) {
    std::vector<HWND> children;
    for (HWND child = ::GetWindow(parent, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT))
        children.push_back(child);
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        const HWND child = *it;
        if (!(::GetWindowLongW(child, GWL_STYLE) & WS_VISIBLE)) continue;
        RECT bounds{}, client{};
        ::GetWindowRect(child, &bounds);
        ::GetClientRect(child, &client);
        ::MapWindowPoints(nullptr, top, reinterpret_cast<POINT*>(&bounds), 2);
        const bool framed = bounds.right - bounds.left != client.right || bounds.bottom - bounds.top != client.bottom;
        out.push_back({child, bounds, depth, framed});
        // A framed window's children are painted with it, by its own paint round.
        if (!framed) CollectVisibleChildren(top, child, depth + 1, out);
    }
}

} // namespace

bool PaintComposed(HWND window) {
    RECT client{};
    if (!::GetClientRect(window, &client) || client.right <= 0 || client.bottom <= 0) return false;
    std::vector<TComposedWindow> windows{{window, client, 0, false}};
    CollectVisibleChildren(window, window, 1, windows);

    qmo::TWindowDC screen(window, ::GetDCEx(window, nullptr, DCX_CACHE | DCX_CLIPSIBLINGS));
    if (!screen) return false;
    qmo::TMemoryDC memory(::CreateCompatibleDC(screen.Get()));
    void* bits = nullptr;
    qmo::TGdiBitmap bitmap(CreateDib32(client.right, client.bottom, &bits));
    if (!memory || !bitmap) return false;
    qmo::TSelectObject select(memory.Get(), bitmap.Get());

    // Each window is drawn clipped to itself and to every window it sits in (the saved states
    // nest as the windows do), at its place in the composed picture.
    std::vector<int> saved;
    for (const TComposedWindow& w : windows) {
        while (static_cast<int>(saved.size()) > w.Depth) {
            ::RestoreDC(memory.Get(), saved.back());
            saved.pop_back();
        }
        if (w.Framed) continue;
        saved.push_back(::SaveDC(memory.Get()));
        ::SetViewportOrgEx(memory.Get(), w.Bounds.left, w.Bounds.top, nullptr);
        ::IntersectClipRect(memory.Get(), 0, 0, w.Bounds.right - w.Bounds.left, w.Bounds.bottom - w.Bounds.top);
        // Validated as it is about to be drawn, as its own paint would validate it: whatever
        // invalidates it while it draws (a list that changes its scroll range, say) is painted
        // again afterwards.
        ::RedrawWindow(w.Window, nullptr, nullptr, RDW_VALIDATE | RDW_NOCHILDREN);
        const int state = ::SaveDC(memory.Get());
        ::SendMessageW(w.Window, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(memory.Get()), PRF_CLIENT);
        ::RestoreDC(memory.Get(), state);
    }
    while (!saved.empty()) {
        ::RestoreDC(memory.Get(), saved.back());
        saved.pop_back();
    }

    // The context covers the children too; framed ones are left to their own paint.
    for (const TComposedWindow& w : windows)
        if (w.Framed) ::ExcludeClipRect(screen.Get(), w.Bounds.left, w.Bounds.top, w.Bounds.right, w.Bounds.bottom);
    ::BitBlt(screen.Get(), 0, 0, client.right, client.bottom, memory.Get(), 0, 0, SRCCOPY);
    return true;
}

} // namespace qmo
