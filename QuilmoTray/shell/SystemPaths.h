// Locations of the Windows installation: the Windows, system and program files folders, the
// desktops and the roaming application-data folder, and the shell's system image lists.
//
// Every folder text ends in a backslash, or is empty when the folder cannot be found; nothing
// throws. The cached folders are computed once per process and never refreshed. The caches have
// no lock: the settings object fills them on the main thread during process initialisation,
// before any other thread runs, and later callers only read.
#pragma once

#include <windows.h>
#include <shellapi.h> // SHIL_SMALL, SHIL_LARGE

#include <string>

namespace qmo {

// Cuts the text at its first NUL character.
std::wstring TrimAtNul(std::wstring text);
// TrimAtNul, then a backslash appended to a non-empty text that does not end in one.
std::wstring FinishFolderText(std::wstring text);

std::wstring GetWindowsFolder();
std::wstring GetSystemFolder();
// SysWOW64 on 64-bit Windows, the system folder otherwise.
std::wstring GetSystemFolder32();
std::wstring GetProgramFilesFolder32();
// On 64-bit Windows the 64-bit Program Files folder, read in the 64-bit registry view.
std::wstring GetNativeProgramFilesFolder();
// "ProgramFilesDir" of the machine, in the calling thread's registry view (the 32-bit folder on
// the main thread of 64-bit Windows).
std::wstring GetProgramFilesFromRegistry();
std::wstring GetUserDesktopFolder();
std::wstring GetCommonDesktopFolder();
std::wstring GetAppDataFolder();
// SHGetFolderPathW of a CSIDL; not cached.
std::wstring GetSpecialFolder(int csidl);

// The uncached readers behind the registry-based caches.
// A string value of the "Shell Folders" key under `root` ("Desktop", "AppData", "Common Desktop").
std::wstring ReadShellFolderValue(HKEY root, const wchar_t* valueName);
std::wstring ReadProgramFilesDirValue();

// SHGetImageList (shell32 export 727) for a list kind (SHIL_SMALL, SHIL_LARGE...); E_NOTIMPL
// when the platform is not NT or the export cannot be found.
[[nodiscard]] HRESULT ShellGetImageList(int kind, REFIID iid, void** list);

} // namespace qmo
