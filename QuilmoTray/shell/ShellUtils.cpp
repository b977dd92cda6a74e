#include "shell/ShellUtils.h"

#include "shell/IndirectString.h"
#include "shell/ShellCallGuard.h"
#include "sysutil/Trace.h"

#include "UniqueHandle.h"

#include <windows.h>

namespace {

std::wstring LoadStringFromModule(const std::wstring& modulePath, int id) {
    const std::wstring path = ExpandEnvironment(modulePath);
    if (path.empty()) return {};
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
            result = LoadStringFromModule(source.ModulePath, source.Id);
        }
        // Inside the guard a Program Files reference names the 64-bit folder; a module that
        // exists only in the 32-bit one is found without the guard.
        if (result.empty()) result = LoadStringFromModule(source.ModulePath, source.Id);
        return result;
    } catch (...) {
        TraceCaught(L"LoadIndirectString");
        return {};
    }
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
        TraceCaught(L"ExpandEnvironment");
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
