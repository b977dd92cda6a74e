// The folder the programs are installed in, wherever an administrator puts it: who controls it and
// the folders above it, and making it a folder that only administrators can change.
//
// The programs run elevated from that folder (install, uninstall, updates), and every user's
// log-on starts the tray program from it; whoever can add a file there, or swap the folder or one
// above it for another, runs code with those rights. A folder that a standard user made
// beforehand (any folder outside Program Files may be one) must therefore not be used as found.
//
// Functions only; nothing here keeps state or throws. They run on the calling thread; the
// privileges are those of the process token, so only one thread of a process should hold a
// TScopedPrivileges at a time.
#pragma once

#include "UniqueHandle.h"

#include <windows.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace qmo {

// Enables the named privileges in the process token for its own lifetime and puts back the state
// they had before. Lives on the stack of one call.
class TScopedPrivileges {
public:
    explicit TScopedPrivileges(std::initializer_list<const wchar_t*> names);
    ~TScopedPrivileges();
    TScopedPrivileges(const TScopedPrivileges&) = delete;
    TScopedPrivileges& operator=(const TScopedPrivileges&) = delete;

    // True when every privilege is enabled (the token holds them all).
    [[nodiscard]] bool Enabled() const { return FEnabled; }

private:
    qmo::TKernelHandle FToken;
    std::vector<BYTE> FPrevious; // TOKEN_PRIVILEGES of what was changed
    bool FEnabled = false;
};

// What the entries of a descriptor must not give anyone but the accounts that administer the
// machine (SYSTEM, Administrators, TrustedInstaller, the placeholders CREATOR OWNER, CREATOR GROUP
// and OWNER RIGHTS, and the administrator who runs the installation).
enum class TFolderRights {
    // A folder above the program folder: deleting or renaming it or what is in it, or changing its
    // owner or permissions. Adding files or folders next to the path is harmless (every drive root
    // lets users add folders) and entries that only pass on to new children do not count.
    frReplace,
    // The program folder itself: any change to it or to what it holds, including what its
    // inheritable entries will give the files put into it.
    frChange,
};

// True when the descriptor has an owner and a DACL, the owner is one of the administering accounts
// and no entry grants anyone else a right of `rights`. Allow entries whose rights cannot be read
// here (object entries) count as granting everything. `installer` may be null.
[[nodiscard]] bool OnlyAdministratorsControl(PSECURITY_DESCRIPTOR descriptor, PSID installer, TFolderRights rights);

// The user SID of the process token when that token is a member of Administrators; empty
// otherwise (then nobody but the fixed accounts counts as administering).
[[nodiscard]] std::vector<BYTE> InstallingAdministrator();

// True for a folder that must never become a program folder, whatever is in it: not a local
// absolute path ("X:\..." without "." or ".." parts), a drive root, or one of `systemFolders` or a
// folder above one of them (emptying it would take the system with it).
[[nodiscard]] bool IsUnsuitableProgramFolder(const std::wstring& folder,
                                             const std::vector<std::wstring>& systemFolders);
// The system's folders for IsUnsuitableProgramFolder: Windows, System, Program Files and Common
// Files (both widths), ProgramData, the profiles folder, the user's profile and Public.
[[nodiscard]] std::vector<std::wstring> SystemFolders();

enum class TProgramFolderResult {
    pfReady,
    pfUnsuitable, // IsUnsuitableProgramFolder
    pfUnsafeParent, // a folder above it is not controlled by administrators alone
    pfLink, // it or a folder above it is a link (junction, symbolic link, mount point)
    pfInUse, // another program holds it, or a file in it, so that it cannot be made new
    pfNotSecured, // owner and permissions could not be set, or did not read back as set
    pfNotEmptied, // what was in it could not all be removed
    pfNotCreated, // it, or a missing folder above it, could not be created
    pfNoPrivileges, // the process cannot take ownership or restore files (not elevated)
};

// Makes `folder` (a full path, no trailing backslash needed) the program folder, before any program
// file is put into it:
// - missing folders above it are created with the program folder's permissions; every folder above
//   it must be a plain folder that only administrators control (frReplace);
// - a missing folder is created with the program folder's owner and protected DACL;
// - an existing one is held open so that nobody can delete or rename it meanwhile, gets
//   Administrators as owner and the protected DACL (with the take-ownership, restore and backup
//   privileges), and is emptied through handles that never follow a link. Then it is replaced by
//   a new, empty folder made with those permissions: rights that a previous owner was granted in
//   handles opened beforehand (to change the permissions back, say) die with the old folder.
//   A file that cannot be deleted (the band still loaded by Explorer during an upgrade) is renamed
//   aside and deleted at the next restart; the folder itself is then kept, which is allowed only
//   for the folder of the `earlierInstallation`, which these steps have secured before;
// - the folder is read back at the end and must be controlled by administrators alone (frChange).
// Nothing inside an existing folder has its permissions changed: a file there may be a hard link
// to a file elsewhere, which must keep its own.
[[nodiscard]] TProgramFolderResult PrepareProgramFolder(const std::wstring& folder, bool earlierInstallation);

} // namespace qmo
