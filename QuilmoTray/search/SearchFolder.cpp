/*
 * Turns the global settings into the folders a search covers, each with its result kind and depth;
 * without settings there are no folders.
 */
#include "search/SearchFolder.h"

#include "settings/Settings.h"

namespace qmo {

std::vector<TSearchFolder> SearchFoldersFromSettings() {
    if (!Settings) return {};
    const TSettings& s = *Settings;
    // Only the two Programs folders are start-menu sources; the Windows and both system folders
    // are listed top level only.
    return {
        {s.WindowsFolder, TResultSource::Other, false},
        {s.SystemFolder32, TResultSource::Other, false},
        {s.ProgramFilesFolder32, TResultSource::Other, true},
        {s.UserProgramsFolder, TResultSource::UserStartMenu, true},
        {s.CommonProgramsFolder, TResultSource::CommonStartMenu, true},
        {s.UserDesktopFolder, TResultSource::Other, true},
        {s.CommonDesktopFolder, TResultSource::Other, true},
        {s.NativeSystemFolder, TResultSource::Other, false},
        {s.NativeProgramFilesFolder, TResultSource::Other, true},
    };
}

} // namespace qmo
