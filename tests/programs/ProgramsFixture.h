// A scratch Start menu for the tests: a user and an all-users Programs folder below a temporary
// folder, with shortcuts made through the shell link interface and UTF-16 desktop.ini files.
#pragma once

#include "support/ModuleCopies.h"
#include "support/ScratchFiles.h"

#include "UniqueHandle.h"

#include <windows.h>
#include <shlobj.h>

#include <string>

namespace programstest {

inline std::wstring ModulePath() {
    wchar_t path[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    return path;
}

inline void WriteBytes(const std::wstring& file, const void* data, size_t size) {
    qmo::TKernelHandle h(
        ::CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD written = 0;
    ::WriteFile(h.Get(), data, static_cast<DWORD>(size), &written, nullptr);
}

// A UTF-16 file with its byte-order mark, as setup programs write desktop.ini; hidden and system.
// Like them, it marks the folder too (unless told not to), or the file names nothing: system, since
// Wine keeps no read-only mark on a folder. (A folder marked system is not listed, so a subfolder
// marked here shows only in a listing of its own.)
inline void WriteDesktopIni(const std::wstring& folder, const std::wstring& text, bool markFolder = true) {
    std::wstring content = L"\xFEFF" + text;
    std::wstring file = folder + L"desktop.ini";
    ::SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL);
    WriteBytes(file, content.data(), content.size() * sizeof(wchar_t));
    ::SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
    if (markFolder) ::SetFileAttributesW(folder.c_str(), FILE_ATTRIBUTE_SYSTEM);
}

inline bool MakeShortcut(const std::wstring& file, const std::wstring& target) {
    qmo::TComPtr<IShellLinkW> link;
    if (FAILED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                  reinterpret_cast<void**>(link.Put()))))
        return false;
    link->SetPath(target.c_str());
    auto persist = link.Query<IPersistFile>();
    return persist && SUCCEEDED(persist->Save(file.c_str(), TRUE));
}

using testsupport::DeleteTree;

class TScratchStartMenu {
public:
    TScratchStartMenu() {
        Root = testsupport::FreshScratchFolder(L"qmo-programs");
        User = Root + L"User\\";
        Common = Root + L"Common\\";
        ::CreateDirectoryW(User.c_str(), nullptr);
        ::CreateDirectoryW(Common.c_str(), nullptr);
    }
    ~TScratchStartMenu() { DeleteTree(Root); }

    std::wstring Folder(const std::wstring& path) {
        ::CreateDirectoryW(path.c_str(), nullptr);
        return path + L"\\";
    }
    std::wstring Shortcut(const std::wstring& path) {
        MakeShortcut(path, ModulePath());
        return path;
    }
    void Hide(const std::wstring& path, DWORD attribute) { ::SetFileAttributesW(path.c_str(), attribute); }

    std::wstring Root, User, Common;
};

} // namespace programstest

namespace programstest {

// Saves what the screen shows of a window's client area as a 24-bit bitmap file.
inline bool SaveWindowShot(HWND wnd, const std::wstring& file) {
    RECT r{};
    ::GetClientRect(wnd, &r);
    qmo::TWindowDC screen(wnd);
    BITMAPINFO bi{};
    bi.bmiHeader = {sizeof(BITMAPINFOHEADER), r.right, r.bottom, 1, 24, BI_RGB};
    void* bits = nullptr;
    qmo::TGdiBitmap dib(::CreateDIBSection(screen.Get(), &bi, DIB_RGB_COLORS, &bits, nullptr, 0));
    qmo::TMemoryDC memory(::CreateCompatibleDC(screen.Get()));
    if (!dib || !memory) return false;
    {
        qmo::TSelectObject select(memory.Get(), dib.Get());
        ::BitBlt(memory.Get(), 0, 0, r.right, r.bottom, screen.Get(), 0, 0, SRCCOPY);
    }
    ::GdiFlush();
    const DWORD stride = (r.right * 3 + 3) & ~3u;
    BITMAPFILEHEADER fh{0x4D42,
                        static_cast<DWORD>(sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER) + stride * r.bottom), 0,
                        0, sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER)};
    std::string bytes(reinterpret_cast<const char*>(&fh), sizeof(fh));
    bytes.append(reinterpret_cast<const char*>(&bi.bmiHeader), sizeof(bi.bmiHeader));
    bytes.append(static_cast<const char*>(bits), stride * r.bottom);
    WriteBytes(file, bytes.data(), bytes.size());
    return true;
}

} // namespace programstest
