// Measures how long the start menu takes to open: from posting MSG_SHOWSTARTMENU to the running
// tray program (or the stand-in that answers the same message) until the menu window is visible
// with nothing left to paint in it or in any of its child windows, and its thread has finished
// drawing. Opens and closes the menu N times (default 20) and prints every time and the median in
// milliseconds.
//
//   startmenu_open_probe [count]      measure
//   startmenu_open_probe --open       open the menu once and leave it open (for screenshots)
//   startmenu_open_probe --quit       ask the stand-in to end (WM_CLOSE to its hidden window)
#include "SharedNames.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <vector>

namespace {

HWND MenuWindow() { return ::FindWindowW(kStartMenuFormClassName, kStartMenuFormCaption); }

bool WaitFor(bool (*done)(), DWORD timeoutMs) {
    const ULONGLONG end = ::GetTickCount64() + timeoutMs;
    while (!done()) {
        if (::GetTickCount64() > end) return false;
        ::Sleep(0);
    }
    return true;
}

BOOL CALLBACK ChildPainted(HWND child, LPARAM pending) {
    if (::IsWindowVisible(child) && ::GetUpdateRect(child, nullptr, FALSE)) {
        *reinterpret_cast<bool*>(pending) = true;
        return FALSE;
    }
    return TRUE;
}

// Visible, and neither the window nor a visible child has an update region left: what the user
// sees is complete.
bool MenuShownAndPainted() {
    HWND wnd = MenuWindow();
    if (!wnd || !::IsWindowVisible(wnd) || ::GetUpdateRect(wnd, nullptr, FALSE)) return false;
    bool pending = false;
    ::EnumChildWindows(wnd, ChildPainted, reinterpret_cast<LPARAM>(&pending));
    return !pending;
}

bool MenuGone() { return MenuWindow() == nullptr; }

// Painted, and the menu's thread has finished the work at hand: a window's update region is
// cleared when its paint begins, not when it ends, so the region alone would stop the clock while
// the window is still being drawn. The empty message comes back once that thread looks at its
// queue again, its paint done; then the menu must still have nothing left to paint.
bool MenuPaintedAndDrawn(DWORD timeoutMs) {
    const ULONGLONG end = ::GetTickCount64() + timeoutMs;
    for (;;) {
        if (!WaitFor(&MenuShownAndPainted, timeoutMs)) return false;
        DWORD_PTR result = 0;
        const HWND wnd = MenuWindow();
        if (wnd && ::SendMessageTimeoutW(wnd, WM_NULL, 0, 0, SMTO_NORMAL, timeoutMs, &result) && MenuShownAndPainted())
            return true;
        if (::GetTickCount64() > end) return false;
    }
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    const UINT msg = ::RegisterWindowMessageW(kShowStartMenuMessage);
    HWND tray = nullptr;
    for (int i = 0; i < 200 && !tray; ++i, ::Sleep(50)) tray = ::FindWindowW(kTrayFormClassName, kTrayFormCaption);
    if (!tray) {
        std::fprintf(stderr, "the tray program is not running\n");
        return 1;
    }
    if (argc > 1 && std::wcscmp(argv[1], L"--quit") == 0) {
        ::PostMessageW(tray, WM_CLOSE, 0, 0);
        return 0;
    }
    if (argc > 1 && std::wcscmp(argv[1], L"--open") == 0) {
        if (!MenuWindow()) ::PostMessageW(tray, msg, 0, 0);
        return MenuPaintedAndDrawn(10000) ? 0 : 2;
    }
    const int count = argc > 1 ? _wtoi(argv[1]) : 20;
    if (MenuWindow()) {
        ::PostMessageW(tray, msg, 0, 0);
        WaitFor(&MenuGone, 10000);
    }
    LARGE_INTEGER frequency{};
    ::QueryPerformanceFrequency(&frequency);
    std::vector<double> times;
    for (int i = 0; i < count; ++i) {
        LARGE_INTEGER start{}, end{};
        ::QueryPerformanceCounter(&start);
        ::PostMessageW(tray, msg, 0, 0);
        if (!MenuPaintedAndDrawn(10000)) {
            std::fprintf(stderr, "opening %d: the menu did not appear\n", i + 1);
            return 2;
        }
        ::QueryPerformanceCounter(&end);
        times.push_back(1000.0 * static_cast<double>(end.QuadPart - start.QuadPart) /
                        static_cast<double>(frequency.QuadPart));
        std::printf("opening %2d: %.1f ms\n", i + 1, times.back());
        ::PostMessageW(tray, msg, 0, 0);
        if (!WaitFor(&MenuGone, 10000)) {
            std::fprintf(stderr, "closing %d: the menu did not go away\n", i + 1);
            return 3;
        }
        ::Sleep(50);
    }
    std::sort(times.begin(), times.end());
    if (!times.empty()) std::printf("median of %zu openings: %.1f ms\n", times.size(), times[times.size() / 2]);
    return 0;
}
