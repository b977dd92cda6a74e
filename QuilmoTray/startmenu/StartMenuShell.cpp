/*
 * Supplies the start menu's default shell calls as two function pointers that hand each request
 * straight to the shell-call guard.
 */
#include "startmenu/StartMenuShell.h"

#include "shell/ShellExecute.h"

namespace qmo {

namespace {

INT_PTR SystemRunFile(const wchar_t* verb, const wchar_t* file, const wchar_t* parameters) {
    return ShellExecuteInThread(nullptr, verb, file, parameters, nullptr, SW_SHOWNORMAL);
}

bool SystemOpenIdList(SHELLEXECUTEINFOW& info) { return ShellExecuteExGuarded(info); }

} // namespace

TStartMenuShell SystemStartMenuShell() { return {&SystemRunFile, &SystemOpenIdList}; }

} // namespace qmo
