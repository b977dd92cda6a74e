#include "startmenu/PowerCommands.h"

#include "ui/PopupMenu.h"

#include "UniqueHandle.h"

#include <wtsapi32.h>

namespace {

using TSetSuspendState = BOOLEAN(WINAPI*)(BOOLEAN, BOOLEAN, BOOLEAN);

// PowrProf stays loaded once it was needed: sleeping is rare, and unloading it buys nothing.
BOOLEAN RealSetSuspendState(BOOLEAN hibernate, BOOLEAN force, BOOLEAN disableWakeEvents) {
    static const TSetSuspendState setSuspendState = [] {
        HMODULE powrProf = ::LoadLibraryExW(L"PowrProf.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        return powrProf ? reinterpret_cast<TSetSuspendState>(::GetProcAddress(powrProf, "SetSuspendState")) : nullptr;
    }();
    return setSuspendState ? setSuspendState(hibernate, force, disableWakeEvents) : FALSE;
}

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
    return {RealOpenProcessToken, RealLookupPrivilegeValueW, RealAdjustTokenPrivileges, RealExitWindowsEx,
            RealSetSuspendState,  RealLockWorkStation,       RealWTSDisconnectSession};
}

TPowerSystemCalls PowerSystemCalls = DefaultPowerSystemCalls();

void EnableShutdownPrivilege() {
    qmo::TKernelHandle token;
    if (!PowerSystemCalls.OpenProcessToken(::GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, token.Put()))
        return;
    TOKEN_PRIVILEGES privileges{};
    if (!PowerSystemCalls.LookupPrivilegeValueW(nullptr, L"SeShutdownPrivilege", &privileges.Privileges[0].Luid))
        return;
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    TOKEN_PRIVILEGES previous{};
    DWORD returned = 0;
    // Not all privileges assigned is no reason to stop: the command itself then reports access
    // denied, and nobody is told.
    (void)PowerSystemCalls.AdjustTokenPrivileges(token.Get(), FALSE, &privileges, sizeof(previous), &previous,
                                                 &returned);
}

bool ShutdownSystem(UINT flags) {
    EnableShutdownPrivilege();
    return PowerSystemCalls.ExitWindowsEx(flags, 0) != FALSE;
}

bool SuspendSystem(bool hibernate, bool force, bool disableWakeEvents) {
    EnableShutdownPrivilege();
    return PowerSystemCalls.SetSuspendState(hibernate, force, disableWakeEvents) != FALSE;
}

void ShutDownCommand() { (void)ShutdownSystem(EWX_SHUTDOWN); }
void SwitchUserCommand() {
    (void)PowerSystemCalls.WTSDisconnectSession(WTS_CURRENT_SERVER_HANDLE, WTS_CURRENT_SESSION, TRUE);
}
void LogOffCommand() { (void)ShutdownSystem(EWX_LOGOFF); }
void LockCommand() { (void)PowerSystemCalls.LockWorkStation(); }
void RestartCommand() { (void)ShutdownSystem(EWX_REBOOT); }
void SleepCommand() { (void)SuspendSystem(false, true, false); }
void HibernateCommand() { (void)SuspendSystem(true, true, false); }

void FillShutDownPopupMenu(TPopupMenu& menu) {
    menu.Add(L"Switch user", SwitchUserCommand);
    menu.Add(L"Log off", LogOffCommand);
    menu.Add(L"Lock", LockCommand);
    menu.Add(L"-");
    menu.Add(L"Restart", RestartCommand);
    menu.Add(L"-");
    menu.Add(L"Sleep", SleepCommand);
    menu.Add(L"Hibernate", HibernateCommand);
}

void TrackShutDownPopupMenu(TPopupMenu& menu, HWND owner, POINT screen) {
    qmo::TMenu popup(::CreatePopupMenu());
    if (!popup) return;
    for (size_t i = 0; i < menu.Count(); ++i) {
        const TMenuItem* item = menu.Item(i);
        if (!item->Visible()) continue;
        if (item->IsSeparator()) ::AppendMenuW(popup.Get(), MF_SEPARATOR, 0, nullptr);
        else
            ::AppendMenuW(popup.Get(), MF_STRING | (item->Enabled() ? MF_ENABLED : MF_GRAYED), item->Command(),
                          item->Caption().c_str());
    }
    const UINT command = static_cast<UINT>(
        ::TrackPopupMenuEx(popup.Get(), TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RIGHTBUTTON | TPM_RETURNCMD | TPM_NONOTIFY,
                           screen.x, screen.y, owner, nullptr));
    popup.Reset();
    if (command) (void)menu.DispatchCommand(command);
}
