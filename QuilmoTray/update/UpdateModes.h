// The bodies of the elevated update modes: download and install ("/UPDATE", "/SILENTUPDATE"),
// finish the swap and restart the tray program ("/COMPLETEUPDATE", "/SILENTCOMPLETEUPDATE"), and
// the 32-to-64-bit hand-off ("/UPDATE32TO64"). Each runs on the main thread of its one-shot
// process and swallows every exception. The calls beyond the process and the program file come
// from the update environment the mode dispatch builds.
#pragma once

#include "update/UpdateEnvironment.h"

#include <string>

namespace qmo {

// `updateList` is argument 2, its line ends written as "#".
void RunUpdateMode(const TUpdateEnvironment& environment, bool silent, const std::wstring& updateList);
// Starts the complete-update mode from `stagedProgram` (the program's ".new" file that the
// updater staged in this run) or, when that is empty, from the environment's program file.
void HandOverToCompletion(const TUpdateEnvironment& environment, bool silent, const std::wstring& stagedProgram);
void RunCompleteUpdateMode(const TUpdateEnvironment& environment, bool silent);
void FinishFileSwap(const std::wstring& path);
void MigrateTo64Bit();

inline constexpr wchar_t kRestartQuestion[] =
    L"A new version of Corvelle was installed. Please restart your computer to complete the update.";

} // namespace qmo
