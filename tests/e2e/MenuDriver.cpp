/*
 * Finds the tray and menu windows by class and caption, and drives them only by posting messages,
 * so each call returns before the program acts. OpenMenu and CloseMenu post the start button's
 * toggle and then poll every 5 ms until the menu's state matches or the timeout passes.
 * ClickAllPrograms and TypeIntoSearchBox pick their target as the visible child of a class with
 * the least client height, so they need the menu open first.
 */
#include "MenuDriver.h"

#include "SharedNames.h"

namespace e2e {

namespace {

struct TChildSearch {
    const wchar_t* ClassName;
    HWND Found = nullptr;
    LONG Height = 0;
};

// The child of a class with the smallest height: the "All Programs" row is the one-row tree.
HWND LowestChild(HWND parent, const wchar_t* className) {
    TChildSearch search{className};
    ::EnumChildWindows(
        parent,
        [](HWND wnd, LPARAM param) -> BOOL {
            auto& s = *reinterpret_cast<TChildSearch*>(param);
            wchar_t name[64] = {};
            ::GetClassNameW(wnd, name, 64);
            RECT rect{};
            if (lstrcmpiW(name, s.ClassName) != 0 || !::IsWindowVisible(wnd) || !::GetClientRect(wnd, &rect))
                return TRUE;
            // The first match is always taken; a later one replaces it only when strictly lower,
            // so ties keep the first enumerated.
            if (!s.Found || rect.bottom < s.Height) {
                s.Found = wnd;
                s.Height = rect.bottom;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.Found;
}

bool Wait(bool (*done)(), DWORD timeoutMs) {
    const ULONGLONG end = ::GetTickCount64() + timeoutMs;
    while (!done()) {
        // The condition is tested before the deadline, so a zero timeout still succeeds when it
        // already holds.
        if (::GetTickCount64() > end) return false;
        ::Sleep(5);
    }
    return true;
}

} // namespace

HWND Tray() { return ::FindWindowW(kTrayFormClassName, kTrayFormCaption); }
HWND Menu() { return ::FindWindowW(kStartMenuFormClassName, kStartMenuFormCaption); }

bool OpenMenu(DWORD timeoutMs) {
    // The message toggles, so it is posted only while no menu exists; posting it to an open menu
    // would close it.
    if (!Menu()) ::PostMessageW(Tray(), ::RegisterWindowMessageW(kShowStartMenuMessage), 0, 0);
    // No update region means the menu has finished painting, not just appeared.
    return Wait([] { return Menu() && ::IsWindowVisible(Menu()) && !::GetUpdateRect(Menu(), nullptr, FALSE); },
                timeoutMs);
}

bool CloseMenu(DWORD timeoutMs) {
    if (Menu()) ::PostMessageW(Tray(), ::RegisterWindowMessageW(kShowStartMenuMessage), 0, 0);
    return Wait([] { return Menu() == nullptr; }, timeoutMs);
}

bool ClickAllPrograms() {
    HWND row = LowestChild(Menu(), L"TVirtualDrawTree");
    if (!row) return false;
    const LPARAM at = MAKELPARAM(40, 10);
    return ::PostMessageW(row, WM_LBUTTONDOWN, MK_LBUTTON, at) && ::PostMessageW(row, WM_LBUTTONUP, 0, at);
}

bool TypeIntoSearchBox(const std::wstring& text) {
    HWND box = LowestChild(Menu(), L"Edit");
    if (!box || text.empty()) return false;
    const WPARAM first = static_cast<WPARAM>(::towupper(text[0]));
    bool ok = ::PostMessageW(box, WM_KEYDOWN, first, 1) != FALSE;
    // PostMessageW comes before `&& ok`, so every character is posted even after a failed post.
    for (wchar_t c : text) ok = ::PostMessageW(box, WM_CHAR, c, 1) && ok;
    return ok;
}

} // namespace e2e
