// Program entry: the command-line modes, the resident start with its single-instance mutex, and
// the clean-up of leftover program files. Runs on the process's main thread.
#pragma once

#include "SharedNames.h"

#include <string>
#include <vector>

enum TProgramMode {
    pmResident,
    pmUpdate32To64,
    pmStop,
    pmInstall,
    pmUninstall,
    pmSilentUpdate,
    pmUpdate,
    pmCompleteUpdate,
    pmSilentCompleteUpdate,
};

// Argument 1 compared as a whole, without regard to case; anything else is the resident mode.
TProgramMode ModeFromArgument(const std::wstring& argument1);

// The stop request: every resident instance of every logged-on user quits at its next tick.
void RequestStop();

// The main routine over the program's arguments (without the program name); returns the exit code.
int TrayMain(const std::vector<std::wstring>& arguments);
