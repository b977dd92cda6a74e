// QuilmoBandHost.exe: puts the start button deskband on the screen without Explorer's band site.
//
//   QuilmoBandHost.exe [--dll <path>] [--at <x>,<y>,<w>,<h>] [--fake-cursor]
//
// Without --at the button sits over the left end of the desktop's taskbar, in a topmost 60 x 40
// window of its own (Wine's taskbar is thinner than the button; the orb stands out above it). The band's "startdeskbandhmsg" removal ends the
// program (exit code 0); closing the window ends it with 1; a band that cannot be set up, 2.
// --fake-cursor makes the band see the pointer position that kHostSetCursorMessage gives the
// frame window, so tests can click at any point, also off the screen.
#include "BandHost.h"
#include "ImportPatch.h"
#include "TrayStandIn.h"

#include <shellapi.h>

#include <cstdio>
#include <string>

namespace {

POINT g_fakeCursor{};

BOOL WINAPI FakeGetCursorPos(POINT* point) {
    if (!point) return FALSE;
    *point = g_fakeCursor;
    return TRUE;
}

std::wstring DefaultDllPath() {
    wchar_t path[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring dir(path);
    dir.resize(dir.find_last_of(L'\\') + 1);
    return dir + L"QuilmoDesk64.dll";
}

// The left end of the desktop's taskbar, or of the screen's bottom edge without one.
RECT DefaultFrame() {
    RECT bar{0, ::GetSystemMetrics(SM_CYSCREEN), ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
    if (const HWND tray = ::FindWindowW(L"Shell_TrayWnd", nullptr)) ::GetWindowRect(tray, &bar);
    return RECT{bar.left, bar.bottom - 40, bar.left + 60, bar.bottom};
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    std::wstring dllPath = DefaultDllPath();
    RECT frame = DefaultFrame();
    bool fakeCursor = false;
    for (int i = 1; i < argc; ++i) {
        const std::wstring arg = argv[i];
        if (arg == L"--dll" && i + 1 < argc) {
            dllPath = argv[++i];
        } else if (arg == L"--at" && i + 1 < argc) {
            int x = 0, y = 0, w = 0, h = 0;
            if (std::swscanf(argv[++i], L"%d,%d,%d,%d", &x, &y, &w, &h) != 4) return 2;
            frame = RECT{x, y, x + w, y + h};
        } else if (arg == L"--fake-cursor") {
            fakeCursor = true;
        } else {
            std::fwprintf(stderr, L"usage: QuilmoBandHost [--dll <path>] [--at x,y,w,h] [--fake-cursor]\n");
            return 2;
        }
    }

    qmo::TComInit com;
    int exitCode = 1;
    {
        // Taking the band out of the taskbar goes through the band site service, as in Explorer.
        qmo::TComPtr<TTrayStandIn> tray = qmo::TComPtr<TTrayStandIn>::Attach(new TTrayStandIn());
        TBandHost host;
        tray->OnRemoveBand = [&](DWORD bandID) {
            if (bandID != TBandHost::kBandID) return;
            host.RemoveBand();
            exitCode = 0;
            ::PostQuitMessage(0);
        };
        host.FrameMessages = [&](UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
            if (message == kHostSetCursorMessage && fakeCursor) {
                g_fakeCursor = POINT{static_cast<LONG>(static_cast<INT_PTR>(wParam)), static_cast<LONG>(lParam)};
                result = 1;
                return true;
            }
            if (message == WM_CLOSE) {
                ::PostQuitMessage(0);
                result = 0;
                return true;
            }
            return false;
        };

        if (FAILED(tray->Register(false)) || FAILED(host.Load(dllPath))) return 2;
        if (fakeCursor &&
            !PatchImport(host.Module(), "user32.dll", "GetCursorPos", reinterpret_cast<void*>(FakeGetCursorPos)))
            return 2;
        if (FAILED(host.Site(frame, true)) || FAILED(host.Show())) return 2;

        MSG msg;
        while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
        host.Close();
        tray->Revoke();
    }
    return exitCode;
}
