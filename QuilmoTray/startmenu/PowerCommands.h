// The power and session commands behind the start menu's shut-down button and its arrow menu:
// log off, shut down and restart through ExitWindowsEx, sleep and hibernate through PowrProf's
// SetSuspendState, lock, and switch user by disconnecting the session. The first two enable the
// process's shutdown privilege first.
//
// Every system call goes through PowerSystemCalls, which tests replace with recorders; the
// program keeps the defaults. Set before use, read on the UI thread.
#pragma once

#include <windows.h>

struct TPowerSystemCalls {
    // The privilege step.
    BOOL (*OpenProcessToken)(HANDLE process, DWORD access, HANDLE* token);
    BOOL (*LookupPrivilegeValueW)(LPCWSTR systemName, LPCWSTR name, LUID* luid);
    BOOL(*AdjustTokenPrivileges)
    (HANDLE token, BOOL disableAll, TOKEN_PRIVILEGES* newState, DWORD bufferLength, TOKEN_PRIVILEGES* previousState,
     DWORD* returnLength);
    // The commands.
    BOOL (*ExitWindowsEx)(UINT flags, DWORD reason);
    BOOLEAN (*SetSuspendState)(BOOLEAN hibernate, BOOLEAN force, BOOLEAN disableWakeEvents);
    BOOL (*LockWorkStation)();
    BOOL (*WTSDisconnectSession)(HANDLE server, DWORD sessionId, BOOL wait);
};

// The calls in force; DefaultPowerSystemCalls() unless a test replaced them.
extern TPowerSystemCalls PowerSystemCalls;
// The real functions; SetSuspendState loads PowrProf.dll at its first use.
TPowerSystemCalls DefaultPowerSystemCalls();

// Enables SeShutdownPrivilege for the process as far as it can; a step that fails ends the
// attempt quietly (the command after it then fails by itself when the privilege is needed).
void EnableShutdownPrivilege();
// The privilege step, then ExitWindowsEx(flags, 0). True when ExitWindowsEx succeeded.
bool ShutdownSystem(UINT flags);
// The privilege step, then SetSuspendState. True when it succeeded.
bool SuspendSystem(bool hibernate, bool force, bool disableWakeEvents);

// What the start menu's controls run; they ignore the results.
void ShutDownCommand(); // the "Shut down" button
void SwitchUserCommand(); // "Switch user": the session is disconnected, Windows shows its sign-in
void LogOffCommand(); // "Log off"
void LockCommand(); // "Lock"
void RestartCommand(); // "Restart"
void SleepCommand(); // "Sleep"
void HibernateCommand(); // "Hibernate"

class TPopupMenu;
// Fills the arrow's menu: "Switch user", "Log off", "Lock", separator, "Restart", separator,
// "Sleep", "Hibernate".
void FillShutDownPopupMenu(TPopupMenu& menu);
// Tracks `menu` with its top-left corner at the screen point, owned by `owner`, and runs the
// chosen item. Unlike TPopupMenu::Popup it leaves the activation with `owner`: the start menu
// closes (and frees itself, with this menu) as soon as it loses the activation.
void TrackShutDownPopupMenu(TPopupMenu& menu, HWND owner, POINT screen);
