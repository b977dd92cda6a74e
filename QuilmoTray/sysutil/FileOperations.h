// File and folder operations shared by the installer, the updater and the uninstaller: existence
// tests, a delete that insists, copying with access granting, replacement and deletion at the next
// restart, folder creation and removal.
//
// They work on Windows paths, keep no state, may be called from any thread, report success by
// their result and never throw.
//
// Nothing created here is made writable by other users unless the caller asks for it by name
// (the security flag of CreateFolderPath, GrantEveryoneFullAccess, the grant flag of
// CopyFileGranted): the elevated modes write into places that standard users, and other users,
// must not be able to alter afterwards, so the default is to inherit the parent's permissions.
#pragma once

#include <windows.h>
#include <aclapi.h>

#include <cstdint>
#include <string>
#include <vector>

namespace qmo {

[[nodiscard]] bool IsExistingFile(const std::wstring& path);
[[nodiscard]] bool IsExistingFolder(const std::wstring& path);
// Size in bytes from a directory search for the path; -1 when nothing is found.
[[nodiscard]] int64_t FileSizeOf(const std::wstring& path);

// False for a path that is no existing file. A file that refuses deletion loses its read-only,
// hidden and system attributes and is tried once more; a file that is still held (a running
// program) is renamed aside in its folder and deleted at the next restart. True when the path is
// free. Permissions are never widened: the elevated modes call this on files that a standard
// user must not be able to open up.
bool ForceDeleteFile(const std::wstring& path);
// With `later`: ForceDeleteFile, and when that fails the file is deleted at the next restart.
// Without: deleted now (read-only, hidden and system cleared first) or not at all; nothing is set
// aside or scheduled.
bool ForceDeleteFileOrLater(const std::wstring& path, bool later);
// Writes everything readable through `source` (from its start) into a new file `target`, which
// must not exist yet; a partial target is deleted again. The updater copies through the handle it
// checked the file with, so what it installs is what it checked.
bool CopyFileFromHandle(HANDLE source, const std::wstring& target);
// Copies an existing file. An existing target is replaced only with `overwrite`; with `grant` the
// copy gets full access for the world group.
bool CopyFileGranted(const std::wstring& source, const std::wstring& target, bool grant, bool overwrite);

// Schedules source to replace target at the next restart (needs administrator rights).
bool ReplaceFileAtRestart(const std::wstring& source, const std::wstring& target);
// With `tryNow`, moves source to target at once; in any case schedules the move for the next
// restart as well. True only when the file was moved now.
bool MoveFileLater(const std::wstring& source, const std::wstring& target, bool tryNow);
// True without scheduling anything when the path is no existing file.
bool DeleteFileAtRestart(const std::wstring& path);
// True without scheduling anything when the path is no existing folder.
bool DeleteFolderAtRestart(const std::wstring& path);

// Adds an entry granting full access to the world group, inherited by subfolders and files, to
// the DACL of the file or folder. Owner and group are read along with the DACL.
bool GrantEveryoneFullAccess(const std::wstring& path);
// The installer's variant: reads and writes only the DACL.
bool GrantEveryoneFullAccessDacl(const std::wstring& path);

// Creates the folder (a trailing backslash is ignored) with every missing parent. With
// `worldAccess` each new folder gets the world-accessible security attributes, otherwise it
// inherits its parent's permissions. An empty path fails.
bool CreateFolderPath(const std::wstring& path, bool worldAccess = false);
// Deletes the folder with everything in it. With `later`, files and folders that cannot be deleted
// now are deleted at the next restart; without, nothing at all is scheduled. What is neither
// removed nor scheduled stays and leaves a trace line. True when the folder was removed or
// scheduled for removal.
// The walk goes through handles opened relative to the folder's own handle without following
// links: a junction or symbolic link inside (or a folder swapped for one while the walk runs) is
// removed as a link, never entered, because the elevated uninstall walks folders that the user
// can change.
bool RemoveFolderTree(const std::wstring& path, bool later);

// Makes Administrators the folder's owner and gives it an explicit protected DACL (SYSTEM and
// Administrators full control, Users read and execute, inherited by everything inside), with the
// take-ownership and restore privileges enabled meanwhile, so that no standard user can replace
// or add a file there. For the install folder and its update folder, wherever they are. True only
// when both were written and the folder reads back as controlled by administrators alone
// (OnlyAdministratorsControl).
[[nodiscard]] bool ProtectProgramFolder(const std::wstring& path);
// The descriptor ProtectProgramFolder applies, as SDDL.
inline constexpr wchar_t kProgramFolderSddl[] = L"O:BAD:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)";
// How file security is written; tests record what would be written, since Wine keeps no file
// DACLs of its own (it answers with one made from the Unix mode bits).
extern DWORD(WINAPI* SetFileSecurityHook)(LPCWSTR path, SE_OBJECT_TYPE type, SECURITY_INFORMATION info, PSID owner,
                                          PSID group, PACL dacl, PACL sacl);

// Through a handle opened with DELETE access: a delete that frees the name at once where the
// system can (Windows 10), otherwise when the last handle closes; a rename to a free full path.
[[nodiscard]] bool DeleteOpenFile(HANDLE handle);
[[nodiscard]] bool RenameOpenFile(HANDLE handle, const std::wstring& target);
// Removes everything inside the folder behind `folder` (opened with FILE_LIST_DIRECTORY) through
// handles opened relative to it that never follow a link. With `setAside`, a file that cannot be
// deleted (a program or library still loaded) is renamed in its folder to a name nothing loads
// and deleted at the next restart; its new name is added. True when nothing else is left. With
// the backup and restore privileges enabled, entries whose DACL shuts administrators out go too.
[[nodiscard]] bool EmptyFolderByHandle(HANDLE folder, const std::wstring& folderPath,
                                       std::vector<std::wstring>* setAside);

void PauseMs(DWORD milliseconds);

} // namespace qmo
