// The reference the opening benchmark measures the product against: a bare program with the same
// window identity as the tray program and its menu. It answers MSG_SHOWSTARTMENU by making a
// 412 x 522 popup (the menu's size) and showing it, or by destroying the one on display, and paints
// that popup with one gradient fill. Whatever the probe measures beyond this is the product's own
// work, not Wine's cost of making and showing a window.
//
//   startmenu_standin        runs until its hidden window gets WM_CLOSE (or the session ends)
#include "SharedNames.h"

#include <windows.h>

namespace {

UINT ShowMessage = 0;
HWND Menu = nullptr;

LRESULT CALLBACK MenuProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT: {
        PAINTSTRUCT ps{};
        HDC dc = ::BeginPaint(wnd, &ps);
        RECT client{};
        ::GetClientRect(wnd, &client);
        TRIVERTEX vertices[2] = {{0, 0, 0x2000, 0x4000, 0x8000, 0xFF00},
                                 {client.right, client.bottom, 0x1900, 0x1900, 0x1900, 0xFF00}};
        GRADIENT_RECT rect{0, 1};
        ::GdiGradientFill(dc, vertices, 2, &rect, 1, GRADIENT_FILL_RECT_V);
        ::EndPaint(wnd, &ps);
        return 0;
    }
    case WM_NCDESTROY:
        if (Menu == wnd) Menu = nullptr;
        break;
    default:
        break;
    }
    return ::DefWindowProcW(wnd, msg, wParam, lParam);
}

LRESULT CALLBACK TrayProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg != 0 && msg == ShowMessage) {
        if (Menu) {
            ::DestroyWindow(Menu);
        } else {
            const int width = 412, height = 522;
            RECT work{};
            ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
            Menu = ::CreateWindowExW(WS_EX_TOOLWINDOW, kStartMenuFormClassName, kStartMenuFormCaption,
                                     WS_POPUP | WS_CLIPCHILDREN, work.left, work.bottom - height, width, height,
                                     nullptr, nullptr, ::GetModuleHandleW(nullptr), nullptr);
            if (Menu) {
                ::ShowWindow(Menu, SW_SHOW);
                ::SetForegroundWindow(Menu);
            }
        }
        return 0;
    }
    if (msg == WM_DESTROY) ::PostQuitMessage(0);
    return ::DefWindowProcW(wnd, msg, wParam, lParam);
}

} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    ShowMessage = ::RegisterWindowMessageW(kShowStartMenuMessage);
    WNDCLASSEXW tray{sizeof(tray)};
    tray.lpfnWndProc = TrayProc;
    tray.hInstance = instance;
    tray.lpszClassName = kTrayFormClassName;
    WNDCLASSEXW menu{sizeof(menu)};
    menu.lpfnWndProc = MenuProc;
    menu.hInstance = instance;
    menu.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    menu.lpszClassName = kStartMenuFormClassName;
    if (!::RegisterClassExW(&tray) || !::RegisterClassExW(&menu)) return 1;
    HWND wnd = ::CreateWindowExW(0, kTrayFormClassName, kTrayFormCaption, WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                 instance, nullptr);
    if (!wnd) return 1;
    MSG msg{};
    while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
    return 0;
}
