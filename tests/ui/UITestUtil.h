// Helpers of the window tests: a message pump with a deadline and the thread's open menu.
#pragma once

#include "support/MessagePump.h"

#include "UniqueHandle.h"

#include <windows.h>

#include <cstdint>
#include <vector>

namespace uitest {

// Shared with the tests that start the real programs.
using testsupport::PumpUntil;

// The visible popup-menu window ("#32768") of the calling thread, or null.
inline HWND OpenMenuWindow() {
    HWND found = nullptr;
    ::EnumThreadWindows(
        ::GetCurrentThreadId(),
        [](HWND wnd, LPARAM param) -> BOOL {
            wchar_t name[16] = {};
            ::GetClassNameW(wnd, name, 16);
            if (lstrcmpW(name, L"#32768") == 0 && ::IsWindowVisible(wnd)) {
                *reinterpret_cast<HWND*>(param) = wnd;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

// The window's client area as it stands on its surface, child windows included: 0xRRGGBB per
// pixel, row by row.
inline std::vector<uint32_t> ClientPixels(HWND wnd) {
    RECT r{};
    ::GetClientRect(wnd, &r);
    qmo::TWindowDC screen(wnd, ::GetDCEx(wnd, nullptr, DCX_CACHE));
    BITMAPINFO bi{};
    bi.bmiHeader = {sizeof(bi.bmiHeader), r.right, -r.bottom, 1, 32, BI_RGB};
    void* bits = nullptr;
    qmo::TGdiBitmap dib(::CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0));
    qmo::TMemoryDC memory(::CreateCompatibleDC(screen.Get()));
    if (!dib || !memory || !screen) return {};
    {
        qmo::TSelectObject select(memory.Get(), dib.Get());
        ::BitBlt(memory.Get(), 0, 0, r.right, r.bottom, screen.Get(), 0, 0, SRCCOPY);
    }
    ::GdiFlush();
    const auto* p = static_cast<const uint32_t*>(bits);
    std::vector<uint32_t> pixels(p, p + static_cast<size_t>(r.right) * r.bottom);
    for (uint32_t& px : pixels) px &= 0xFFFFFF;
    return pixels;
}

} // namespace uitest
