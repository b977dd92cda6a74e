/*
 * Supplies the system calls behind the update seams: an elevated start through the shell's run-as,
 * a plain shell open, a yes/no message box, a reboot and a pause. DefaultUpdateSeams returns them
 * in the order of TUpdateSeams' fields.
 */
#include "update/UpdateSeams.h"

#include "shell/ShellExecute.h"
#include "sysutil/FileOperations.h"

#include <windows.h>

namespace qmo {

namespace {

bool DefaultRunElevated(const std::wstring& file, const std::wstring& parameters) {
    return ShellRunAs(file, parameters, nullptr, L"");
}

bool DefaultStartProgram(const std::wstring& file, const std::wstring& parameters) {
    return ShellOpen(file, parameters, nullptr, L"");
}

bool DefaultAskYesNo(const std::wstring& text, const std::wstring& caption) {
    // Only a Yes answer returns true; No, or a box that could not be shown, gives false.
    return MessageBoxW(nullptr, text.c_str(), caption.c_str(), MB_YESNO | MB_ICONQUESTION) == IDYES;
}

void DefaultRestartComputer() {
    HANDLE token = nullptr;
    if (OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) {
        TOKEN_PRIVILEGES privileges{};
        if (LookupPrivilegeValueW(nullptr, SE_SHUTDOWN_NAME, &privileges.Privileges[0].Luid)) {
            privileges.PrivilegeCount = 1;
            privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
            // Enables the shutdown privilege that ExitWindowsEx needs for a reboot; the reboot is
            // requested whether or not this succeeded.
            AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr);
        }
        CloseHandle(token);
    }
    ExitWindowsEx(EWX_REBOOT, 0);
}

void DefaultPause(unsigned milliseconds) { PauseMs(milliseconds); }

} // namespace

TUpdateSeams DefaultUpdateSeams() {
    return {&DefaultRunElevated, &DefaultStartProgram, &DefaultAskYesNo, &DefaultRestartComputer, &DefaultPause};
}

} // namespace qmo
