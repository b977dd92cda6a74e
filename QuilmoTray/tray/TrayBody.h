// Program entry: the command-line modes, the resident start with its single-instance mutex, and
// the clean-up of leftover program files. Runs on the process's main thread.
#pragma once

#include <string>
#include <vector>

// Names of the kernel objects shared by every instance, mode and user.
inline constexpr const wchar_t* kAppMutexName = L"Quilmo_APP_MTX";
inline constexpr const wchar_t* kAppStopEventName = L"Quilmo_APP_STOP";   // in the global namespace
inline constexpr const wchar_t* kAppUpdateMutexName = L"Quilmo_APP_UPD";

// The program files an installation may hold, in clean-up order.
inline constexpr const wchar_t* kProgramFiles[] = {L"QuilmoTray.exe", L"QuilmoDesk.dll", L"QuilmoDesk64.dll",
                                                   L"QuilmoTray64.exe"};

enum TProgramMode {
    pmResident, pmUpdate32To64, pmStop, pmInstall, pmUninstall, pmSilentUpdate, pmUpdate, pmCompleteUpdate,
    pmSilentCompleteUpdate,
};

// Argument 1 compared as a whole, without regard to case; anything else is the resident mode.
TProgramMode ModeFromArgument(const std::wstring& argument1);

// Deletes the ".old" (and with alsoNew the ".new") leftovers of every program file in the
// install folder. Results are ignored.
void DeleteLeftoverFiles(bool alsoNew);

// The stop request: every resident instance of every logged-on user quits at its next tick.
void RequestStop();

// The main routine over the program's arguments (without the program name); returns the exit code.
int TrayMain(const std::vector<std::wstring>& arguments);
