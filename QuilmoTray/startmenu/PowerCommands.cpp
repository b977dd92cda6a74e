/*
 * Runs the start menu's power and session commands through a table of function pointers, so every
 * system call can be swapped for a recorder. DefaultPowerSystemCalls fills the table with thin
 * wrappers around the system functions. The shutdown and suspend commands run the privilege step
 * through the same table first. FillMenu binds each arrow-menu item to a copy of the commands, and
 * TrackMenu shows such a menu natively, waits for the choice and only then dispatches it.
 */
#include "startmenu/PowerCommands.h"

#include "ui/PopupMenu.h"

#include "UniqueHandle.h"

#include <wtsapi32.h>

namespace qmo {

namespace {

using TSetSuspendState = BOOLEAN(WINAPI*)(BOOLEAN, BOOLEAN, BOOLEAN);

// PowrProf stays loaded once it was needed: sleeping is rare, and unloading it buys nothing.
BOOLEAN RealSetSuspendState(BOOLEAN hibernate, BOOLEAN force, BOOLEAN disableWakeEvents) {
    // Set up once, on the first call. When PowrProf.dll or its export cannot be found, the pointer
    // stays null for the rest of the process, and every later call returns FALSE without trying
    // again.
    static const TSetSuspendState setSuspendState = [] {
        // LOAD_LIBRARY_SEARCH_SYSTEM32 limits the search to the system directory, so a DLL of the
        // same name beside the program is not picked up.
        HMODULE powrProf = ::LoadLibraryExW(L"PowrProf.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        return powrProf ? reinterpret_cast<TSetSuspendState>(::GetProcAddress(powrProf, "SetSuspendState")) : nullptr;
    }();
    return setSuspendState ? setSuspendState(hibernate, force, disableWakeEvents) : FALSE;
}

// These wrappers give the table plain functions with its own signatures and default calling
// convention, which the WINAPI system functions do not have on every target.
BOOL RealOpenProcessToken(HANDLE process, DWORD access, HANDLE* token) {
    return ::OpenProcessToken(process, access, token);
}
BOOL RealLookupPrivilegeValueW(LPCWSTR systemName, LPCWSTR name, LUID* luid) {
    return ::LookupPrivilegeValueW(systemName, name, luid);
}
BOOL RealAdjustTokenPrivileges(HANDLE token, BOOL disableAll, TOKEN_PRIVILEGES* newState, DWORD bufferLength,
                               TOKEN_PRIVILEGES* previousState, DWORD* returnLength) {
    return ::AdjustTokenPrivileges(token, disableAll, newState, bufferLength, previousState, returnLength);
}
BOOL RealExitWindowsEx(UINT flags, DWORD reason) { return ::ExitWindowsEx(flags, reason); }
BOOL RealLockWorkStation() { return ::LockWorkStation(); }
BOOL RealWTSDisconnectSession(HANDLE server, DWORD sessionId, BOOL wait) {
    return ::WTSDisconnectSession(server, sessionId, wait);
}

} // namespace

TPowerSystemCalls DefaultPowerSystemCalls() {
    // The initialiser is positional, so its order must follow the field order of
    // TPowerSystemCalls, or a call would land in another's slot.
    return {RealOpenProcessToken, RealLookupPrivilegeValueW, RealAdjustTokenPrivileges, RealExitWindowsEx,
            RealSetSuspendState,  RealLockWorkStation,       RealWTSDisconnectSession};
}

void TPowerCommands::EnableShutdownPrivilege() const {
    qmo::TKernelHandle token;
    if (!FCalls.OpenProcessToken(::GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, token.Put())) return;
    TOKEN_PRIVILEGES privileges{};
    // A null system name looks the privilege up on the local machine, and the LUID is written
    // straight into the single entry that is then enabled.
    if (!FCalls.LookupPrivilegeValueW(nullptr, L"SeShutdownPrivilege", &privileges.Privileges[0].Luid)) return;
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    TOKEN_PRIVILEGES previous{};
    DWORD returned = 0;
    // Not all privileges assigned is no reason to stop: the command itself then reports access
    // denied, and nobody is told.
    (void)FCalls.AdjustTokenPrivileges(token.Get(), FALSE, &privileges, sizeof(previous), &previous, &returned);
}

bool TPowerCommands::ShutdownSystem(UINT flags) const {
    EnableShutdownPrivilege();
    return FCalls.ExitWindowsEx(flags, 0) != FALSE;
}

bool TPowerCommands::SuspendSystem(bool hibernate, bool force, bool disableWakeEvents) const {
    EnableShutdownPrivilege();
    return FCalls.SetSuspendState(hibernate, force, disableWakeEvents) != FALSE;
}

void TPowerCommands::ShutDown() const { (void)ShutdownSystem(EWX_SHUTDOWN); }
// WTS_CURRENT_SESSION with wait TRUE disconnects this process's own session and returns only once
// the disconnect has finished.
void TPowerCommands::SwitchUser() const {
    (void)FCalls.WTSDisconnectSession(WTS_CURRENT_SERVER_HANDLE, WTS_CURRENT_SESSION, TRUE);
}
void TPowerCommands::LogOff() const { (void)ShutdownSystem(EWX_LOGOFF); }
void TPowerCommands::Lock() const { (void)FCalls.LockWorkStation(); }
void TPowerCommands::Restart() const { (void)ShutdownSystem(EWX_REBOOT); }
void TPowerCommands::Sleep() const { (void)SuspendSystem(false, true, false); }
void TPowerCommands::Hibernate() const { (void)SuspendSystem(true, true, false); }

void TPowerCommands::FillMenu(TPopupMenu& menu) const {
    // Each item captures this copy by value, so the items keep working after the TPowerCommands
    // that filled the menu is gone.
    const TPowerCommands commands = *this;
    menu.Add(L"Switch user", [commands] { commands.SwitchUser(); });
    menu.Add(L"Log off", [commands] { commands.LogOff(); });
    menu.Add(L"Lock", [commands] { commands.Lock(); });
    menu.Add(L"-");
    menu.Add(L"Restart", [commands] { commands.Restart(); });
    menu.Add(L"-");
    menu.Add(L"Sleep", [commands] { commands.Sleep(); });
    menu.Add(L"Hibernate", [commands] { commands.Hibernate(); });
}

void TPowerCommands::TrackMenu(TPopupMenu& menu, HWND owner, POINT screen) {
    qmo::TMenu popup(::CreatePopupMenu());
    if (!popup) return;
    for (size_t i = 0; i < menu.Count(); ++i) {
        const TMenuItem* item = menu.Item(i);
        // Hidden items are left out of the native menu, and disabled ones appear grayed. Each
        // string item carries its own command id, so the choice can be dispatched back.
        if (!item->Visible()) continue;
        if (item->IsSeparator()) ::AppendMenuW(popup.Get(), MF_SEPARATOR, 0, nullptr);
        else
            ::AppendMenuW(popup.Get(), MF_STRING | (item->Enabled() ? MF_ENABLED : MF_GRAYED), item->Command(),
                          item->Caption().c_str());
    }
    // TPM_RETURNCMD makes the call return the chosen id, or 0 when the menu is dismissed, instead
    // of posting WM_COMMAND. TPM_NONOTIFY keeps menu notifications away from the owner.
    const UINT command = static_cast<UINT>(
        ::TrackPopupMenuEx(popup.Get(), TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RIGHTBUTTON | TPM_RETURNCMD | TPM_NONOTIFY,
                           screen.x, screen.y, owner, nullptr));
    // The native menu is destroyed before the command runs, since a command may close the start
    // menu and with it the owner.
    popup.Reset();
    if (command) (void)menu.DispatchCommand(command);
}

} // namespace qmo
