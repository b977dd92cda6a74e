#include "shell/ShellCallGuard.h"

#include "sysutil/SystemInfo.h"
#include "sysutil/Trace.h"

#include <windows.h>

#include <atomic>

namespace qmo {

namespace {

TShellCallGuardValues GValues;
std::atomic<bool> GCaptured{false};

std::wstring ReadVariable(const wchar_t* name) {
    std::wstring value(256, L'\0');
    for (int attempt = 0; attempt < 4; ++attempt) {
        DWORD n = ::GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
        if (n == 0) return {};
        if (n < value.size()) {
            value.resize(n);
            return value;
        }
        value.assign(n, L'\0');
    }
    return {};
}

// An empty saved value stands for a variable that was not set: remove it rather than leave an
// empty one behind.
void WriteVariable(const wchar_t* name, const std::wstring& value) {
    ::SetEnvironmentVariableW(name, value.empty() ? nullptr : value.c_str());
}

} // namespace

void InitShellCallGuard() {
    try {
        TShellCallGuardValues values;
        values.ProgramFiles = ReadVariable(L"ProgramFiles");
        values.CommonProgramFiles = ReadVariable(L"CommonProgramFiles");
        values.CommonProgramW6432 = ReadVariable(L"CommonProgramW6432");
        values.ProgramW6432 = ReadVariable(L"ProgramW6432");
        GValues = std::move(values);
        GCaptured = true;
    } catch (...) {
        TraceCaught();
    }
}

const TShellCallGuardValues& ShellCallGuardValues() {
    if (!GCaptured) InitShellCallGuard();
    return GValues;
}

TShellCallGuard::TShellCallGuard() noexcept {
    if (!IsWin64()) return;
    const TShellCallGuardValues& values = ShellCallGuardValues();
    FActive = true;
    // Without a 64-bit value there is nothing better to offer the shell: keep what is there.
    if (!values.ProgramW6432.empty()) WriteVariable(L"ProgramFiles", values.ProgramW6432);
    if (!values.CommonProgramW6432.empty()) WriteVariable(L"CommonProgramFiles", values.CommonProgramW6432);
    FRedirectionOff = DisableFsRedirection(&FRedirectionState);
}

TShellCallGuard::~TShellCallGuard() {
    if (!FActive) return;
    const DWORD error = ::GetLastError(); // the guarded call's error stays readable after leaving
    const TShellCallGuardValues& values = ShellCallGuardValues();
    WriteVariable(L"ProgramFiles", values.ProgramFiles);
    WriteVariable(L"CommonProgramFiles", values.CommonProgramFiles);
    if (FRedirectionOff) RevertFsRedirection(FRedirectionState);
    ::SetLastError(error);
}

} // namespace qmo
