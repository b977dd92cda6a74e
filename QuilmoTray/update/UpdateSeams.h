// The calls of the update flow that reach beyond the process: the elevated start of the update
// mode, the start of the complete-update mode, the two questions to the user and the restart of
// the computer. Held by the update environment: the program's are the defaults, tests give
// stand-ins. Called on the main thread.
#pragma once

#include <string>

namespace qmo {

struct TUpdateSeams {
    // Starts `file` elevated with the parameters; true when the shell started it.
    bool (*RunElevated)(const std::wstring& file, const std::wstring& parameters);
    // Starts `file` with the verb "open".
    bool (*StartProgram)(const std::wstring& file, const std::wstring& parameters);
    // A Yes/No question without owner window; true for Yes.
    bool (*AskYesNo)(const std::wstring& text, const std::wstring& caption);
    // Restarts the computer.
    void (*RestartComputer)();
    // The pause after the stop request that lets the resident instances quit.
    void (*PauseAfterStop)(unsigned milliseconds);
};

// The program's own behaviour.
TUpdateSeams DefaultUpdateSeams();

} // namespace qmo
