// Drives the calling thread's popup menu from a timer (timers tick inside the menu's own loop):
// notes where it is, what it lists and whether the context-menu callback window exists, saves a
// picture of the screen when asked, then either presses Escape or walks down to one item with
// the arrow key and presses Enter. Ends menu mode after a deadline.
#pragma once

#include "ui/Timer.h"
#include "UITestUtil.h"

#include <functional>
#include <string>
#include <vector>

using namespace qmo;

namespace shelltest {

// The visible text of a menu item, without its accelerator mark.
inline std::wstring PlainCaption(HMENU menu, UINT pos) {
    wchar_t text[256] = {};
    ::GetMenuStringW(menu, pos, text, 256, MF_BYPOSITION);
    std::wstring plain;
    for (const wchar_t* p = text; *p; ++p)
        if (*p != L'&') plain += *p;
    return plain;
}

class TShellMenuDriver {
public:
    // choose empty: Escape. Otherwise the item whose caption (without '&') is `choose`.
    explicit TShellMenuDriver(std::wstring choose = {}, std::function<void(HWND)> onShown = {})
        : FChoose(std::move(choose)), FOnShown(std::move(onShown)) {
        FTimer.SetInterval(50);
        FTimer.OnTimer = [this] { Tick(); };
    }

    bool Found = false;
    RECT Rect{};
    std::vector<std::wstring> Captions;
    bool CallbackWindowSeen = false;
    bool Chosen = false;

private:
    void Tick() {
        if (++FTicks > 300) {
            FTimer.SetEnabled(false);
            ::EndMenu();
            return;
        }
        HWND wnd = uitest::OpenMenuWindow();
        if (!wnd) return;
        HMENU menu = reinterpret_cast<HMENU>(::SendMessageW(wnd, MN_GETHMENU, 0, 0));
        if (!Found) {
            Found = true;
            ::GetWindowRect(wnd, &Rect);
            CallbackWindowSeen = ::FindWindowW(L"ICMCALLBACKWND", L"ICMCALLBACKWND") != nullptr;
            for (int i = 0; menu && i < ::GetMenuItemCount(menu); ++i) Captions.push_back(PlainCaption(menu, i));
            ::UpdateWindow(wnd);
            if (FOnShown) FOnShown(wnd);
        }
        if (FChoose.empty()) {
            FTimer.SetEnabled(false);
            ::PostMessageW(wnd, WM_KEYDOWN, VK_ESCAPE, 0);
            return;
        }
        for (int i = 0; menu && i < ::GetMenuItemCount(menu); ++i) {
            if ((::GetMenuState(menu, i, MF_BYPOSITION) & MF_HILITE) && PlainCaption(menu, i) == FChoose) {
                FTimer.SetEnabled(false);
                Chosen = true;
                ::PostMessageW(wnd, WM_KEYDOWN, VK_RETURN, 0);
                return;
            }
        }
        ::PostMessageW(wnd, WM_KEYDOWN, VK_DOWN, 0);
    }

    std::wstring FChoose;
    std::function<void(HWND)> FOnShown;
    TTimer FTimer;
    int FTicks = 0;
};

} // namespace shelltest

namespace shelltest {

// Saves the whole screen as a 24-bit bitmap file.
inline bool SaveScreenShot(const std::wstring& file) {
    const int w = ::GetSystemMetrics(SM_CXSCREEN), h = ::GetSystemMetrics(SM_CYSCREEN);
    HDC screen = ::GetDC(nullptr);
    BITMAPINFO bi{};
    bi.bmiHeader = {sizeof(BITMAPINFOHEADER), w, h, 1, 24, BI_RGB};
    void* bits = nullptr;
    HBITMAP dib = ::CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HDC memory = ::CreateCompatibleDC(screen);
    HGDIOBJ old = ::SelectObject(memory, dib);
    ::BitBlt(memory, 0, 0, w, h, screen, 0, 0, SRCCOPY);
    ::SelectObject(memory, old);
    ::GdiFlush();
    const DWORD stride = (w * 3 + 3) & ~3u;
    BITMAPFILEHEADER fh{0x4D42, static_cast<DWORD>(sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER) + stride * h), 0,
                        0, sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER)};
    HANDLE out = ::CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    bool ok = out != INVALID_HANDLE_VALUE;
    if (ok) {
        ::WriteFile(out, &fh, sizeof(fh), &written, nullptr);
        ::WriteFile(out, &bi.bmiHeader, sizeof(bi.bmiHeader), &written, nullptr);
        ::WriteFile(out, bits, stride * h, &written, nullptr);
        ::CloseHandle(out);
    }
    ::DeleteDC(memory);
    ::DeleteObject(dib);
    ::ReleaseDC(nullptr, screen);
    return ok;
}

} // namespace shelltest
