/*
 * Deletes the ".old" leftover, and with alsoNew the ".new" one, beside each program file in the
 * install folder, ignoring failures; Settings must exist.
 */
#include "update/ProgramFiles.h"

#include "settings/Settings.h"
#include "shell/ShellUtils.h"
#include "sysutil/FileOperations.h"

#include <string>

namespace qmo {

void DeleteLeftoverFiles(bool alsoNew) {
    for (const wchar_t* name : kProgramFiles) {
        const std::wstring path = Settings->InstallFolder + name;
        (void)ForceDeleteFile(InsertBeforeExtension(path, L".old"));
        if (alsoNew) (void)ForceDeleteFile(InsertBeforeExtension(path, L".new"));
    }
}

} // namespace qmo
