// The composed paint of a window and its children against each window's own paint, on real windows
// under Wine: the same pixels, framed children and windows invalidated while drawn left to paint.
#include "ui/BufferedPaint.h"

#include "UITestUtil.h"
#include "UniqueHandle.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <vector>

using namespace qmo;

namespace {

// A window that fills itself with the colour in its user data and writes its name, on WM_PAINT
// and on WM_PRINTCLIENT alike. One marked to do so invalidates itself the first time it prints,
// as a list does whose paint finds its scroll range changed.
constexpr wchar_t kClass[] = L"QmoComposedTestWindow";
int InvalidatingPrints = 0;

void DrawPlain(HWND wnd, HDC dc) {
    RECT r{};
    ::GetClientRect(wnd, &r);
    qmo::TGdiBrush brush(::CreateSolidBrush(static_cast<COLORREF>(::GetWindowLongPtrW(wnd, GWLP_USERDATA))));
    ::FillRect(dc, &r, brush.Get());
    wchar_t name[32] = {};
    ::GetWindowTextW(wnd, name, 32);
    ::SetBkMode(dc, TRANSPARENT);
    ::TextOutW(dc, 2, 2, name, lstrlenW(name));
}

LRESULT CALLBACK PlainProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT: {
        qmo::TPaintDC dc(wnd);
        DrawPlain(wnd, dc.Get());
        return 0;
    }
    case WM_PRINTCLIENT:
        DrawPlain(wnd, reinterpret_cast<HDC>(wParam));
        if (::GetPropW(wnd, L"InvalidateOnPrint") && InvalidatingPrints++ == 0) ::InvalidateRect(wnd, nullptr, FALSE);
        return 0;
    default:
        return ::DefWindowProcW(wnd, msg, wParam, lParam);
    }
}

HWND MakePlain(HWND parent, const wchar_t* name, COLORREF colour, int x, int y, int w, int h, DWORD extraStyle = 0) {
    const DWORD style = (parent ? WS_CHILD | WS_CLIPSIBLINGS : WS_POPUP) | WS_CLIPCHILDREN | extraStyle;
    HWND wnd =
        ::CreateWindowExW(0, kClass, name, style, x, y, w, h, parent, nullptr, ::GetModuleHandleW(nullptr), nullptr);
    ::SetWindowLongPtrW(wnd, GWLP_USERDATA, static_cast<LONG_PTR>(colour));
    return wnd;
}

// Paints over everything, children included, and invalidates it all without painting.
void Scribble(HWND top) {
    RECT r{};
    ::GetClientRect(top, &r);
    qmo::TWindowDC dc(top, ::GetDCEx(top, nullptr, DCX_CACHE));
    qmo::TGdiBrush magenta(::CreateSolidBrush(RGB(255, 0, 255)));
    ::FillRect(dc.Get(), &r, magenta.Get());
    ::RedrawWindow(top, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_FRAME);
}

bool HasUpdate(HWND wnd) { return ::GetUpdateRect(wnd, nullptr, FALSE) != FALSE; }

void Pump() {
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&msg);
}

} // namespace

TEST(BufferedPaintTest, ComposedPaintLooksAsEachWindowsOwnPaint) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = &PlainProc;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.lpszClassName = kClass;
    ::RegisterClassW(&wc);

    // A top window; a panel in it holding an edit box and a nested window that invalidates
    // itself while printed; a sibling panel over the first one's corner; a window with a border
    // and a scroll bar, which WM_PRINTCLIENT would draw without them.
    HWND top = MakePlain(nullptr, L"top", RGB(20, 40, 60), 40, 40, 300, 220);
    ASSERT_NE(nullptr, top);
    HWND panel = MakePlain(top, L"panel", RGB(250, 250, 240), 10, 10, 200, 150, WS_VISIBLE);
    HWND edit = ::CreateWindowExW(0, L"EDIT", L"some text", WS_CHILD | WS_VISIBLE, 10, 100, 150, 22, panel, nullptr,
                                  nullptr, nullptr);
    HWND nested = MakePlain(panel, L"nested", RGB(200, 30, 30), 20, 20, 120, 60, WS_VISIBLE);
    ::SetPropW(nested, L"InvalidateOnPrint", reinterpret_cast<HANDLE>(1));
    HWND over = MakePlain(top, L"over", RGB(30, 160, 30), 180, 120, 100, 80, WS_VISIBLE);
    ::SetWindowPos(over, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    HWND framed = MakePlain(top, L"framed", RGB(90, 90, 200), 10, 180, 150, 24, WS_VISIBLE | WS_BORDER | WS_VSCROLL);
    HWND hidden = MakePlain(top, L"hidden", RGB(0, 0, 255), 0, 0, 300, 220);
    ASSERT_TRUE(edit && nested && over && framed && hidden);
    ::ShowWindow(top, SW_SHOWNOACTIVATE);

    // Each window's own paint round, the reference.
    ::RedrawWindow(top, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
    const std::vector<uint32_t> reference = uitest::ClientPixels(top);
    RECT frame{};
    ::GetWindowRect(framed, &frame);
    ::MapWindowPoints(nullptr, top, reinterpret_cast<POINT*>(&frame), 2);

    Scribble(top);
    InvalidatingPrints = 0;
    ASSERT_TRUE(PaintComposed(top));
    const std::vector<uint32_t> composed = uitest::ClientPixels(top);
    ASSERT_EQ(reference.size(), composed.size());
    RECT client{};
    ::GetClientRect(top, &client);
    int differing = 0, scribbledInFrame = 0;
    for (int y = 0; y < client.bottom; ++y)
        for (int x = 0; x < client.right; ++x) {
            const size_t at = static_cast<size_t>(y) * client.right + x;
            if (::PtInRect(&frame, {x, y})) scribbledInFrame += composed[at] == 0xFF00FF;
            else differing += composed[at] != reference[at];
        }
    EXPECT_EQ(0, differing);
    // The framed window is left as it was, to paint itself with its frame.
    EXPECT_EQ((frame.right - frame.left) * (frame.bottom - frame.top), scribbledInFrame);
    EXPECT_TRUE(HasUpdate(framed));
    // The window that invalidated itself while printed paints again; the rest are done.
    EXPECT_TRUE(HasUpdate(nested));
    for (HWND done : {top, panel, edit, over}) EXPECT_FALSE(HasUpdate(done)) << done;

    ::RedrawWindow(top, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    EXPECT_EQ(reference, uitest::ClientPixels(top));
    Pump();
    ::DestroyWindow(top);
}
