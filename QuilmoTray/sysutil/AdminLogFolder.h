// The folder where the one-shot modes, which run elevated, leave their trace file and crash
// dumps. Nothing an elevated process writes, renames or deletes may lie where a less privileged
// user can put a link, or the user could point that work at any file of the system; so these
// modes use a folder that only Administrators and SYSTEM may change, never the user's data folder.
//
// The folder is made with such a DACL when it is missing; one that exists is used only when it is
// a real folder and not a link. An instance owns one handle to it, opened without following a
// link and without delete sharing, so that the folder can be neither renamed nor replaced while
// the instance lives. Every file is reached relative to that handle, again without following a
// link, and a file that has a second name (a hard link made to send the writes elsewhere) is
// never written. This holds even where the folder around it is not protected, as an installation
// made before its folder was protected may still be.
//
// Short-lived: opened for one piece of work and closed again, so that the uninstall can remove the
// folder. Any thread; an instance is used by one thread. Nothing here throws.
#pragma once

#include "UniqueHandle.h"

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace qmo {

// SYSTEM and Administrators: full control, passed on to everything inside; nobody else any.
inline constexpr wchar_t kAdminLogFolderSddl[] = L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";

class TAdminLogFolder {
public:
    // Opens the folder (without a trailing backslash), making it when it is missing; its parent
    // must exist. Not IsOpen() when it is a link or no folder, or cannot be opened or made.
    explicit TAdminLogFolder(const std::wstring& path);

    TAdminLogFolder(const TAdminLogFolder&) = delete;
    TAdminLogFolder& operator=(const TAdminLogFolder&) = delete;

    [[nodiscard]] bool IsOpen() const noexcept { return FHandle.IsValid(); }
    [[nodiscard]] const std::wstring& Path() const noexcept { return FPath; }

    // The size of the plain file `name`; -1 when it is missing or may not be used.
    [[nodiscard]] int64_t FileSize(const std::wstring& name) const;
    // Appends to the plain file `name`, making it when missing.
    bool Append(const std::wstring& name, const void* data, DWORD size);
    // A new file `name` (none of that name may exist) open for reading and writing; empty on failure.
    [[nodiscard]] qmo::TKernelHandle CreateNew(const std::wstring& name);
    // Renames the plain file `from` to `to` within the folder, replacing a file of that name.
    bool Rename(const std::wstring& from, const std::wstring& to);
    bool Delete(const std::wstring& name);
    // The names of the plain files in the folder, in no particular order.
    [[nodiscard]] std::vector<std::wstring> FileNames() const;

private:
    // `name` inside the folder, or empty when it is a link, a folder or has a second name.
    [[nodiscard]] qmo::TKernelHandle OpenFile(const std::wstring& name, ACCESS_MASK access, ULONG disposition) const;

    std::wstring FPath;
    qmo::TKernelHandle FHandle;
};

} // namespace qmo
