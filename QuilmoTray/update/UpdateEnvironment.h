// What the update flow is given from outside: the calls that reach beyond the process, the
// program file the update modes start again and the file whose publisher and product name updates
// must share. The tray program's mode dispatch builds the default one (the system's calls, the
// running program); tests build theirs with stand-ins. A plain value, owned by whoever runs the
// flow and copied into the updater; it is not changed while the flow runs, so any thread may read
// its copy.
#pragma once

#include "update/UpdateSeams.h"

#include <string>

namespace qmo {

struct TUpdateEnvironment {
    TUpdateSeams Calls = DefaultUpdateSeams();
    std::wstring ProgramPath; // empty: the running module
    std::wstring SignerReference; // empty: the program

    // The program file that is started again in the update modes; empty when even the running
    // module's path cannot be read.
    [[nodiscard]] std::wstring ProgramFile() const;
    // The file whose publisher and product name updates must share.
    [[nodiscard]] std::wstring SignerFile() const;
};

} // namespace qmo
