// Program entry: the command-line modes, the resident start with its single-instance mutex, and
// the clean-up of leftover program files. Runs on the process's main thread.
#pragma once

#include "SharedNames.h"

#include <string>
#include <vector>

namespace qmo {

enum class TProgramMode {
    Resident,
    Update32To64,
    Stop,
    Install,
    Uninstall,
    SilentUpdate,
    Update,
    CompleteUpdate,
    SilentCompleteUpdate,
};

// Argument 1 compared as a whole, without regard to case; anything else is the resident mode.
TProgramMode ModeFromArgument(const std::wstring& argument1);

// The folder of the one-shot modes' trace file and crash dumps: "Logs" in the install folder.
[[nodiscard]] std::wstring AdminLogFolder();
// Sets where this process's trace file (when the TRACE setting asks for one) and its crash dumps
// go, by its mode: the resident program uses the user's data folder, as it runs as that user. The
// one-shot modes may all run elevated (the setup package runs even "/STOP" so), and must write
// nothing where a less privileged user could place a link: they use AdminLogFolder(), which only
// administrators may change, or nothing. Called once on the main thread, before any other thread.
void StartDiagnostics(TProgramMode mode);

// The stop request: every resident instance of every logged-on user quits at its next tick.
void RequestStop();

// The main routine over the program's arguments (without the program name); returns the exit code.
int TrayMain(const std::vector<std::wstring>& arguments);

} // namespace qmo
