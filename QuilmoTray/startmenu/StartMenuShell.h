// The shell calls of the start menu's buttons. By default they run through the shell-call guard
// (ShellExecuteInThread, ShellExecuteExGuarded); tests record them instead of opening windows.
#pragma once

#include <windows.h>
#include <shellapi.h>

namespace qmo {

struct TStartMenuShell {
    // Runs a file: no owner window, SW_SHOWNORMAL; verb and parameters may be null.
    INT_PTR (*RunFile)(const wchar_t* verb, const wchar_t* file, const wchar_t* parameters);
    // Opens an item by its identifier list.
    bool (*OpenIdList)(SHELLEXECUTEINFOW& info);
};
TStartMenuShell SystemStartMenuShell();

} // namespace qmo
