// The power and session commands behind the start menu's shut-down button and its arrow menu:
// log off, shut down and restart through ExitWindowsEx, sleep and hibernate through PowrProf's
// SetSuspendState, lock, and switch user by disconnecting the session. The first two enable the
// process's shutdown privilege first.
//
// Every system call goes through the TPowerSystemCalls the commands were made with: the system's
// in the program, recorders in tests. A TPowerCommands is a value owned by the start-menu window
// that runs it; UI thread only.
#pragma once

#include <windows.h>

namespace qmo {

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

// The real functions; SetSuspendState loads PowrProf.dll at its first use.
TPowerSystemCalls DefaultPowerSystemCalls();

class TPopupMenu;

class TPowerCommands {
public:
    explicit TPowerCommands(const TPowerSystemCalls& calls) : FCalls(calls) {}

    // Enables SeShutdownPrivilege for the process as far as it can; a step that fails ends the
    // attempt quietly (the command after it then fails by itself when the privilege is needed).
    void EnableShutdownPrivilege() const;
    // The privilege step, then ExitWindowsEx(flags, 0). True when ExitWindowsEx succeeded.
    [[nodiscard]] bool ShutdownSystem(UINT flags) const;
    // The privilege step, then SetSuspendState. True when it succeeded.
    [[nodiscard]] bool SuspendSystem(bool hibernate, bool force, bool disableWakeEvents) const;

    // What the start menu's controls run; they ignore the results.
    void ShutDown() const; // the "Shut down" button
    void SwitchUser() const; // "Switch user": the session is disconnected, Windows shows its sign-in
    void LogOff() const; // "Log off"
    void Lock() const; // "Lock"
    void Restart() const; // "Restart"
    void Sleep() const; // "Sleep"
    void Hibernate() const; // "Hibernate"

    // Fills the arrow's menu: "Switch user", "Log off", "Lock", separator, "Restart", separator,
    // "Sleep", "Hibernate". The items run these commands with a copy of the calls.
    void FillMenu(TPopupMenu& menu) const;
    // Tracks `menu` with its top-left corner at the screen point, owned by `owner`, and runs the
    // chosen item. Unlike TPopupMenu::Popup it leaves the activation with `owner`: the start menu
    // closes (and frees itself, with this menu) as soon as it loses the activation.
    static void TrackMenu(TPopupMenu& menu, HWND owner, POINT screen);

private:
    TPowerSystemCalls FCalls;
};

} // namespace qmo
