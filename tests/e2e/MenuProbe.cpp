// Answers what the keyboard end-to-end script cannot see from the Linux side: where a screen
// reader finds the keyboard focus in the start menu, and which windows have opened.
//   QmoMenuProbe accfocus                       prints the name of the element with the keyboard
//                                               focus, through oleacc as a reader asks for it
//   QmoMenuProbe waittitle <text> <timeout-ms>  exit 0 once a visible top-level window whose title
//                                               contains the text exists (prints its title)
//   QmoMenuProbe close <text>                   asks every such window to close
//   QmoMenuProbe titles                         prints the class and title of every visible
//                                               top-level window
#include <windows.h>
#include <oleacc.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

// MinGW's liboleacc has no usable IID_IAccessible.
const IID kIID_IAccessible = {0x618736e0, 0x3c3d, 0x11cf, {0x81, 0x0c, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

VARIANT Self(long id = CHILDID_SELF) {
    VARIANT v;
    ::VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = id;
    return v;
}

// Follows get_accFocus down from the menu's client object to the innermost focused element.
std::wstring FocusedName() {
    HWND menu = ::FindWindowW(L"TStartMenuForm", L"StartMenuForm");
    IAccessible* object = nullptr;
    if (!menu ||
        FAILED(::AccessibleObjectFromWindow(menu, static_cast<DWORD>(OBJID_CLIENT), kIID_IAccessible,
                                            reinterpret_cast<void**>(&object))))
        return {};
    long id = CHILDID_SELF;
    for (int depth = 0; depth < 4; ++depth) {
        VARIANT focus;
        ::VariantInit(&focus);
        if (object->get_accFocus(&focus) != S_OK) break;
        if (focus.vt == VT_DISPATCH && focus.pdispVal) {
            IAccessible* inner = nullptr;
            focus.pdispVal->QueryInterface(kIID_IAccessible, reinterpret_cast<void**>(&inner));
            focus.pdispVal->Release();
            if (!inner) break;
            object->Release();
            object = inner;
            continue;
        }
        if (focus.vt == VT_I4) id = focus.lVal;
        break;
    }
    BSTR name = nullptr;
    std::wstring result;
    if (SUCCEEDED(object->get_accName(Self(id), &name)) && name) result.assign(name, ::SysStringLen(name));
    ::SysFreeString(name);
    object->Release();
    return result;
}

struct TTitleSearch {
    const wchar_t* Text;
    bool Close;
    std::wstring Found;
};

BOOL CALLBACK PrintTitle(HWND wnd, LPARAM) {
    if (!::IsWindowVisible(wnd)) return TRUE;
    wchar_t title[512] = {}, name[128] = {};
    ::GetWindowTextW(wnd, title, 512);
    ::GetClassNameW(wnd, name, 128);
    std::printf("%ls\t%ls\n", name, title);
    return TRUE;
}

BOOL CALLBACK MatchTitle(HWND wnd, LPARAM param) {
    auto* search = reinterpret_cast<TTitleSearch*>(param);
    if (!::IsWindowVisible(wnd)) return TRUE;
    wchar_t title[512] = {};
    ::GetWindowTextW(wnd, title, 512);
    if (!std::wcsstr(title, search->Text)) return TRUE;
    search->Found = title;
    if (search->Close) ::PostMessageW(wnd, WM_CLOSE, 0, 0);
    return TRUE;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) return 2;
    const std::wstring what = argv[1];
    if (what == L"accfocus") {
        ::CoInitialize(nullptr);
        const std::wstring name = FocusedName();
        ::CoUninitialize();
        if (name.empty()) return 1;
        std::printf("%ls\n", name.c_str());
        return 0;
    }
    if (what == L"titles") return ::EnumWindows(PrintTitle, 0) ? 0 : 1;
    if (argc < 3) return 2;
    TTitleSearch search{argv[2], what == L"close", {}};
    const DWORD timeout = argc > 3 ? static_cast<DWORD>(std::wcstoul(argv[3], nullptr, 10)) : 5000;
    const ULONGLONG end = ::GetTickCount64() + timeout;
    for (;;) {
        search.Found.clear();
        ::EnumWindows(MatchTitle, reinterpret_cast<LPARAM>(&search));
        if (!search.Found.empty() || search.Close) break;
        if (::GetTickCount64() >= end) return 1;
        ::Sleep(50);
    }
    if (!search.Found.empty()) std::printf("%ls\n", search.Found.c_str());
    return search.Found.empty() ? 1 : 0;
}
