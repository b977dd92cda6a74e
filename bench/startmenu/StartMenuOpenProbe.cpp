// Measures how long the start menu takes to open: from posting MSG_SHOWSTARTMENU to the running
// tray program (or the stand-in that answers the same message) until the menu window is visible
// with nothing left to paint in it or in any of its child windows. Opens and closes the menu N
// times (default 20) and prints every time and the median in milliseconds.
//
//   startmenu_open_probe [count]      measure
//   startmenu_open_probe --after MS [count]
//                                     measure, MS milliseconds after the tray windows appeared
//                                     (the first opening after a start: the probe is started with
//                                     the programs)
//   startmenu_open_probe --open       open the menu once and leave it open (for screenshots)
//   startmenu_open_probe --quit       ask the stand-in to end (WM_CLOSE to its hidden window)
//
// With `--target NAME` first, the tray window used is the one of the program whose file is NAME,
// so that the stand-in and the product can both run. Given twice or more, the programs' openings
// alternate one by one and every line starts with the program's NAME.
#include "SharedNames.h"
#include "UniqueHandle.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

namespace {

HWND MenuWindow() { return ::FindWindowW(kStartMenuFormClassName, kStartMenuFormCaption); }

// A pause of about 0.1 ms between two looks. Looking without pause would keep a processor and
// the window server busy with this program's requests: on a machine with two processors, that
// slows most the program that makes the most requests of the server while it opens its window.
void PauseBriefly() {
    using TNtDelayExecution = LONG(WINAPI*)(BOOLEAN, const LARGE_INTEGER*);
    static const auto delay = reinterpret_cast<TNtDelayExecution>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "NtDelayExecution")));
    const LARGE_INTEGER interval{.QuadPart = -1000}; // relative, in 100 ns units
    if (delay) delay(FALSE, &interval);
    else ::Sleep(0);
}

bool WaitFor(bool (*done)(), DWORD timeoutMs) {
    const ULONGLONG end = ::GetTickCount64() + timeoutMs;
    while (!done()) {
        if (::GetTickCount64() > end) return false;
        PauseBriefly();
    }
    return true;
}

// What one look needs of the menu on display. Every request of the probe is served by the same
// single-threaded window server as the opening it measures, so a look costs as few requests as
// the criterion allows whatever the number of windows in the menu: the child windows are listed
// when the menu window itself is shown and painted, and listed again only once they all look
// painted (a window made meanwhile is checked too); the update region is asked before the
// visibility (a window with nothing to paint needs no more); and the child found still to be
// painted at the last look is asked first at the next.
struct TMenuLook {
    HWND Menu = nullptr;
    std::vector<HWND> Children;
    size_t Pending = 0;
};
TMenuLook Look;

BOOL CALLBACK CollectChild(HWND child, LPARAM children) {
    reinterpret_cast<std::vector<HWND>*>(children)->push_back(child);
    return TRUE;
}

std::vector<HWND> ChildWindows(HWND wnd) {
    std::vector<HWND> children;
    ::EnumChildWindows(wnd, CollectChild, reinterpret_cast<LPARAM>(&children));
    return children;
}

bool ChildPending(HWND child) { return ::GetUpdateRect(child, nullptr, FALSE) && ::IsWindowVisible(child); }

bool AnyChildPending() {
    if (Look.Pending < Look.Children.size() && ChildPending(Look.Children[Look.Pending])) return true;
    for (size_t i = 0; i < Look.Children.size(); ++i) {
        if (i != Look.Pending && ChildPending(Look.Children[i])) {
            Look.Pending = i;
            return true;
        }
    }
    return false;
}

// Visible, and neither the window nor a visible child has an update region left: what the user
// sees is complete.
bool MenuShownAndPainted() {
    HWND wnd = MenuWindow();
    if (!wnd || !::IsWindowVisible(wnd) || ::GetUpdateRect(wnd, nullptr, FALSE)) return false;
    if (wnd != Look.Menu) Look = TMenuLook{wnd, ChildWindows(wnd)};
    if (AnyChildPending()) return false;
    std::vector<HWND> children = ChildWindows(wnd);
    if (children == Look.Children) return true;
    Look.Children = std::move(children);
    Look.Pending = 0;
    return !AnyChildPending();
}

bool MenuGone() { return MenuWindow() == nullptr; }

// The tray window of the program whose file name is `target` (any program's when empty), or null.
HWND TrayWindow(const std::wstring& target) {
    if (target.empty()) return ::FindWindowW(kTrayFormClassName, kTrayFormCaption);
    for (HWND wnd = nullptr; (wnd = ::FindWindowExW(nullptr, wnd, kTrayFormClassName, kTrayFormCaption));) {
        DWORD pid = 0;
        ::GetWindowThreadProcessId(wnd, &pid);
        qmo::TKernelHandle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
        wchar_t path[MAX_PATH] = {};
        DWORD size = MAX_PATH;
        if (!process || !::QueryFullProcessImageNameW(process.Get(), 0, path, &size)) continue;
        const wchar_t* name = std::wcsrchr(path, L'\\');
        if (_wcsicmp(name ? name + 1 : path, target.c_str()) == 0) return wnd;
    }
    return nullptr;
}

// Opens the menu of one tray window, waits until it is shown and painted, and closes it again; the
// milliseconds from the posted message to the complete picture, or a negative exit code.
double MeasureOpening(HWND tray, UINT msg, int number, double frequency) {
    LARGE_INTEGER start{}, end{};
    Look = {};
    ::QueryPerformanceCounter(&start);
    ::PostMessageW(tray, msg, 0, 0);
    if (!WaitFor(&MenuShownAndPainted, 10000)) {
        std::fprintf(stderr, "opening %d: the menu did not appear\n", number);
        return -2;
    }
    ::QueryPerformanceCounter(&end);
    const double ms = 1000.0 * static_cast<double>(end.QuadPart - start.QuadPart) / frequency;
    ::PostMessageW(tray, msg, 0, 0);
    if (!WaitFor(&MenuGone, 10000)) {
        std::fprintf(stderr, "closing %d: the menu did not go away\n", number);
        return -3;
    }
    ::Sleep(50);
    return ms;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    std::vector<std::wstring> targets;
    while (argc > 2 && std::wcscmp(argv[1], L"--target") == 0) {
        targets.push_back(argv[2]);
        argc -= 2;
        argv += 2;
    }
    if (targets.empty()) targets.push_back({});
    const UINT msg = ::RegisterWindowMessageW(kShowStartMenuMessage);
    std::vector<HWND> trays;
    for (const std::wstring& target : targets) {
        HWND tray = nullptr;
        for (int i = 0; i < 200 && !tray; ++i, ::Sleep(50)) tray = TrayWindow(target);
        if (!tray) {
            std::fprintf(stderr, "the tray program is not running\n");
            return 1;
        }
        trays.push_back(tray);
    }
    if (argc > 1 && std::wcscmp(argv[1], L"--quit") == 0) {
        for (HWND tray : trays) ::PostMessageW(tray, WM_CLOSE, 0, 0);
        return 0;
    }
    if (argc > 1 && std::wcscmp(argv[1], L"--open") == 0) {
        if (!MenuWindow()) ::PostMessageW(trays[0], msg, 0, 0);
        return WaitFor(&MenuShownAndPainted, 10000) ? 0 : 2;
    }
    if (argc > 2 && std::wcscmp(argv[1], L"--after") == 0) {
        ::Sleep(static_cast<DWORD>(_wtoi(argv[2])));
        argc -= 2;
        argv += 2;
    }
    const int count = argc > 1 ? _wtoi(argv[1]) : 20;
    // A menu left open is closed first, by the program that shows it.
    for (HWND tray : trays) {
        const HWND menu = MenuWindow();
        DWORD menuProcess = 0, trayProcess = 0;
        if (!menu || !::GetWindowThreadProcessId(menu, &menuProcess) ||
            !::GetWindowThreadProcessId(tray, &trayProcess) || menuProcess != trayProcess)
            continue;
        ::PostMessageW(tray, msg, 0, 0);
        WaitFor(&MenuGone, 10000);
    }
    LARGE_INTEGER frequency{};
    ::QueryPerformanceFrequency(&frequency);
    // With several programs their openings alternate one by one, so that a slow spell of the
    // machine falls on all of them alike.
    std::vector<std::vector<double>> times(trays.size());
    for (int i = 0; i < count; ++i) {
        for (size_t t = 0; t < trays.size(); ++t) {
            const double ms = MeasureOpening(trays[t], msg, i + 1, static_cast<double>(frequency.QuadPart));
            if (ms < 0) return static_cast<int>(-ms);
            times[t].push_back(ms);
            if (trays.size() == 1) std::printf("opening %2d: %.1f ms\n", i + 1, ms);
            else std::printf("%ls opening %2d: %.1f ms\n", targets[t].c_str(), i + 1, ms);
        }
    }
    for (size_t t = 0; t < trays.size(); ++t) {
        std::sort(times[t].begin(), times[t].end());
        if (times[t].empty()) continue;
        if (trays.size() == 1)
            std::printf("median of %zu openings: %.1f ms\n", times[t].size(), times[t][times[t].size() / 2]);
        else
            std::printf("%ls median of %zu openings: %.1f ms\n", targets[t].c_str(), times[t].size(),
                        times[t][times[t].size() / 2]);
    }
    return 0;
}
