// Answers questions about top-level windows for the end-to-end scripts, which drive real input
// from the Linux side and cannot look inside Wine's desktop themselves.
//   QmoWindowProbe visible <class> <timeout-ms>   exit 0 once a visible window of the class exists
//   QmoWindowProbe gone <class> <timeout-ms>      exit 0 once no visible window of the class exists
//   QmoWindowProbe rect <class>                   prints "left top right bottom" of the first visible
//                                                 window of the class, top-level or child
//   QmoWindowProbe focus <class>                  prints the class of the window that has the keyboard
//                                                 focus in the thread of the first visible top-level
//                                                 window of the class
//   QmoWindowProbe text <class>                   prints the text of the first "Edit" control in the
//                                                 first visible top-level window of the class
//   QmoWindowProbe count <class>                  prints how many visible top-level windows of the
//                                                 class there are
#include <windows.h>

#include <cstdio>
#include <cwchar>

namespace {

HWND FindVisible(const wchar_t* cls) {
    HWND wnd = nullptr;
    while ((wnd = ::FindWindowExW(nullptr, wnd, cls, nullptr)))
        if (::IsWindowVisible(wnd)) return wnd;
    return nullptr;
}

struct TChildSearch {
    const wchar_t* Class;
    HWND Found;
};

BOOL CALLBACK MatchChild(HWND wnd, LPARAM param) {
    auto* search = reinterpret_cast<TChildSearch*>(param);
    wchar_t name[128] = {};
    ::GetClassNameW(wnd, name, 128);
    if (std::wcscmp(name, search->Class) == 0 && ::IsWindowVisible(wnd)) {
        search->Found = wnd;
        return FALSE;
    }
    return TRUE;
}

BOOL CALLBACK SearchTopLevel(HWND wnd, LPARAM param) {
    if (!MatchChild(wnd, param)) return FALSE;
    ::EnumChildWindows(wnd, MatchChild, param);
    return reinterpret_cast<TChildSearch*>(param)->Found ? FALSE : TRUE;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) return 2;
    const wchar_t* what = argv[1];
    const wchar_t* cls = argv[2];
    if (std::wcscmp(what, L"rect") == 0) {
        TChildSearch search{cls, nullptr};
        ::EnumWindows(SearchTopLevel, reinterpret_cast<LPARAM>(&search));
        HWND wnd = search.Found;
        RECT r{};
        if (!wnd || !::GetWindowRect(wnd, &r)) return 1;
        std::printf("%ld %ld %ld %ld\n", r.left, r.top, r.right, r.bottom);
        return 0;
    }
    if (std::wcscmp(what, L"focus") == 0) {
        HWND wnd = FindVisible(cls);
        GUITHREADINFO info{sizeof(info)};
        if (!wnd || !::GetGUIThreadInfo(::GetWindowThreadProcessId(wnd, nullptr), &info) || !info.hwndFocus) return 1;
        wchar_t name[128] = {};
        ::GetClassNameW(info.hwndFocus, name, 128);
        std::printf("%ls\n", name);
        return 0;
    }
    if (std::wcscmp(what, L"text") == 0) {
        HWND top = FindVisible(cls);
        TChildSearch search{L"Edit", nullptr};
        if (top) ::EnumChildWindows(top, MatchChild, reinterpret_cast<LPARAM>(&search));
        if (!search.Found) return 1;
        wchar_t text[1024] = {};
        DWORD_PTR copied = 0;
        if (!::SendMessageTimeoutW(search.Found, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG,
                                   2000, &copied))
            return 1;
        std::printf("%ls\n", text);
        return 0;
    }
    if (std::wcscmp(what, L"count") == 0) {
        int count = 0;
        HWND wnd = nullptr;
        while ((wnd = ::FindWindowExW(nullptr, wnd, cls, nullptr)))
            if (::IsWindowVisible(wnd)) ++count;
        std::printf("%d\n", count);
        return 0;
    }
    const DWORD timeout = argc > 3 ? static_cast<DWORD>(std::wcstoul(argv[3], nullptr, 10)) : 5000;
    const bool wantVisible = std::wcscmp(what, L"visible") == 0;
    const ULONGLONG end = ::GetTickCount64() + timeout;
    for (;;) {
        if ((FindVisible(cls) != nullptr) == wantVisible) return 0;
        if (::GetTickCount64() >= end) return 1;
        ::Sleep(25);
    }
}
