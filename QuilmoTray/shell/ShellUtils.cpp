#include "shell/ShellUtils.h"

#include "shell/ShellCallGuard.h"
#include "sysutil/Trace.h"

#include "UniqueHandle.h"

#include <windows.h>

#include <climits>

namespace {

// A decimal integer (optionally signed) filling the whole text; 0 otherwise.
int ParseResourceNumber(const std::wstring& text) {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) negative = text[i++] == L'-';
    if (i == text.size()) return 0;
    long long value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < L'0' || text[i] > L'9') return 0;
        value = value * 10 + (text[i] - L'0');
        if (value > INT_MAX) return 0;
    }
    return static_cast<int>(negative ? -value : value);
}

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
        const size_t separator = text.find(L",-");
        if (separator == std::wstring::npos) return {};
        // The first character is the at sign.
        const std::wstring modulePath = separator > 1 ? text.substr(1, separator - 1) : std::wstring();
        const int id = ParseResourceNumber(text.substr(separator + 2));
        std::wstring result;
        {
            TShellCallGuard guard;
            result = LoadStringFromModule(modulePath, id);
        }
        // Inside the guard a Program Files reference names the 64-bit folder; a module that
        // exists only in the 32-bit one is found without the guard.
        if (result.empty()) result = LoadStringFromModule(modulePath, id);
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
