#include "shell/ShellUtils.h"

#include "shell/IndirectString.h"
#include "shell/ShellCallGuard.h"
#include "shell/SystemPaths.h"
#include "sysutil/TextUtils.h"
#include "sysutil/Trace.h"

#include "UniqueHandle.h"

#include <windows.h>

#include <algorithm>

namespace qmo {

namespace {

// Where a desktop.ini may take localized names and icons from. A desktop.ini below the folders
// the program lists (the Desktops, the Start menus, the Program Files trees) may have been written
// by any user, and the names are resolved for every user who opens the menu or searches, without
// a click: a module elsewhere is never opened. Opening "\\server\share\x.dll" alone makes the
// system log on to that server with the user's credentials, and a module in a user's own folder
// or on a removable disk is whatever that user put there. The shell's own names and icons live in the
// Windows folder (shell32.dll and imageres.dll in system32), programs' in their own files below
// the Program Files folders, 64-bit and x86; only an administrator fills those. (Users may write
// to a few of their subfolders, such as Windows\Temp and some old programs' folders; a module is
// only ever loaded as data, never run, and a local file reaches no other machine.)
const std::vector<std::wstring>& TrustedModuleFolders() {
    static const std::vector<std::wstring> folders = [] {
        std::vector<std::wstring> list;
        for (std::wstring folder : {GetWindowsFolder(), GetNativeProgramFilesFolder(), GetProgramFilesFolder32()})
            if (!folder.empty()) list.push_back(std::move(folder));
        return list;
    }();
    return folders;
}

// `path` has passed DesktopIniModulePath.
std::wstring LoadStringFromModule(const std::wstring& path, int id) {
    qmo::TModule module(::LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
    if (!module) return {};
    wchar_t buffer[256];
    int n = ::LoadStringW(module.Get(), static_cast<UINT>(id), buffer, 256);
    return n > 0 ? std::wstring(buffer, static_cast<size_t>(n)) : std::wstring();
}

} // namespace

std::wstring LoadIndirectString(const std::wstring& text) {
    try {
        TIndirectString source;
        if (!ParseIndirectString(text, source)) return {};
        std::wstring result;
        {
            TShellCallGuard guard;
            const std::wstring path = DesktopIniModulePath(source.ModulePath);
            if (path.empty()) return {};
            result = LoadStringFromModule(path, source.Id);
        }
        // Inside the guard a Program Files reference names the 64-bit folder; a module that
        // exists only in the 32-bit one is found without the guard.
        if (result.empty()) {
            const std::wstring path = DesktopIniModulePath(source.ModulePath);
            if (!path.empty()) result = LoadStringFromModule(path, source.Id);
        }
        return result;
    } catch (...) {
        TraceCaught();
        return {};
    }
}

bool HonoursDesktopIni(unsigned long folderAttributes) noexcept {
    return folderAttributes != INVALID_FILE_ATTRIBUTES &&
        (folderAttributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM)) != 0;
}

std::wstring DesktopIniModulePath(const std::wstring& written, const std::wstring& folder) {
    try {
        std::wstring path = ExpandEnvironment(written);
        if (path.empty()) return {};
        const bool relative = path[0] != L'\\' && path[0] != L'/' && (path.size() < 2 || path[1] != L':');
        if (relative && !folder.empty()) path = folder + path;
        if (IsTrustedModulePath(path, TrustedModuleFolders())) return path;
        Trace(L"not opened: " + path);
        return {};
    } catch (...) {
        TraceCaught();
        return {};
    }
}

bool IsTrustedModulePath(const std::wstring& path, const std::vector<std::wstring>& trustedFolders) {
    if (!IsPlainDrivePath(path)) return false;
    const bool below = std::any_of(trustedFolders.begin(), trustedFolders.end(), [&](const std::wstring& folder) {
        // A folder itself in plain form and naming at least one folder: never a whole drive.
        return folder.size() > 1 && folder.back() == L'\\' &&
            IsPlainDrivePath(std::wstring_view(folder).substr(0, folder.size() - 1)) && path.size() > folder.size() &&
            SameTextOrdinal(std::wstring_view(path).substr(0, folder.size()), folder);
    });
    if (!below) return false;
    // A drive letter may stand for a share or a removable disk; the trusted folders are on the
    // system's own disks.
    const wchar_t root[] = {path[0], L':', L'\\', L'\0'};
    return ::GetDriveTypeW(root) == DRIVE_FIXED;
}

std::wstring ExpandEnvironment(const std::wstring& text) {
    try {
        DWORD needed = ::ExpandEnvironmentStringsW(text.c_str(), nullptr, 0);
        if (needed == 0) return {};
        std::wstring buffer(needed + 1, L'\0');
        DWORD written = ::ExpandEnvironmentStringsW(text.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
        // The environment can change between the calls; a result that no longer fits is a failure.
        if (written == 0 || written > buffer.size()) return {};
        buffer.resize(wcsnlen(buffer.c_str(), buffer.size()));
        return buffer;
    } catch (...) {
        TraceCaught();
        return {};
    }
}

std::wstring InsertBeforeExtension(const std::wstring& path, const std::wstring& marker) {
    const size_t last = path.find_last_of(L".\\:");
    if (last != std::wstring::npos && path[last] == L'.') {
        std::wstring result = path;
        result.insert(last, marker);
        return result;
    }
    return path + marker;
}

} // namespace qmo
