/*
 * Removes, copies, moves and protects files and folders, and schedules deletes and replacements
 * for the next restart. Path-based helpers use Win32 calls and report only success or failure.
 * Tree removal works on handles instead: each entry is listed through its folder's handle, opened
 * relative to that handle without following links, and deleted by setting a disposition on that
 * handle. Anything that cannot go now is either scheduled with MoveFileExW at restart, renamed
 * aside, or traced. Security work reads a file's descriptor, adds a world entry or applies a fixed
 * SDDL, and then reads back what was written.
 */
#include "sysutil/FileOperations.h"

#include "sysutil/ObjectSecurity.h"
#include "sysutil/ProgramFolder.h"
#include "sysutil/SystemInfo.h"
#include "sysutil/Trace.h"

#include "UniqueHandle.h"

#include <sddl.h>
#include <winternl.h>

#include <cwchar>
#include <new>
#include <vector>

namespace qmo {

namespace {

// With a null target MoveFileExW records a delete to run at the next restart; with a target it
// records a replacement. Either way it needs the right to write that pending list.
constexpr DWORD kRestartFlags = MOVEFILE_DELAY_UNTIL_REBOOT | MOVEFILE_REPLACE_EXISTING;

// Strips every trailing separator of either kind, so "C:\a\\" becomes "C:\a"; a path made only of
// separators becomes empty.
std::wstring WithoutTrailingBackslash(std::wstring path) {
    while (!path.empty() && (path.back() == L'\\' || path.back() == L'/')) path.pop_back();
    return path;
}

// Cuts at the last separator: "C:\a\b" gives "C:\a", and a bare name such as "a" gives an empty
// string.
std::wstring ParentOf(const std::wstring& path) {
    size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

// "X:", "\\server\share" and the like: nothing above them can be created.
bool IsRootPath(const std::wstring& path) {
    // A drive such as "C:" is a root; "C:\x" is not, because its size is not 2.
    if (path.size() == 2 && path[1] == L':') return true;
    // For a UNC path, "\\server\share" has no backslash after the share separator and counts as a
    // root, while "\\server\share\dir" does not.
    if (path.rfind(L"\\\\", 0) == 0) {
        size_t server = path.find(L'\\', 2);
        return server == std::wstring::npos || path.find(L'\\', server + 1) == std::wstring::npos;
    }
    return false;
}

// Reads the descriptor parts named by `readInfo`, builds a copy with a world entry added, and
// writes back only the DACL. Owner and group are never changed.
bool GrantEveryone(const std::wstring& path, SECURITY_INFORMATION readInfo) {
    if (!IsWinNT()) return false;
    try {
        // First into a small buffer, then into the size the call asks for.
        std::vector<BYTE> descriptor(40);
        DWORD needed = 0;
        if (!::GetFileSecurityW(path.c_str(), readInfo, descriptor.data(), static_cast<DWORD>(descriptor.size()),
                                &needed)) {
            // Any error other than a short buffer, or a size of zero, ends the attempt without a
            // retry.
            if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER || needed == 0) return false;
            descriptor.assign(needed, 0);
            if (!::GetFileSecurityW(path.c_str(), readInfo, descriptor.data(), needed, &needed)) return false;
        }
        // An invalid descriptor is refused before AddEveryoneToDescriptor parses it.
        if (!::IsValidSecurityDescriptor(descriptor.data())) return false;
        TSecurityDescriptorBuffer granted = AddEveryoneToDescriptor(descriptor.data(), EveryoneName());
        if (granted.empty()) return false;
        return ::SetFileSecurityW(path.c_str(), DACL_SECURITY_INFORMATION, granted.data()) != FALSE;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// Passes no target, so the path is deleted, not moved, when the restart comes.
bool ScheduleAtRestart(const std::wstring& path) {
    if (!IsWinNT()) return false;
    return ::MoveFileExW(path.c_str(), nullptr, kRestartFlags) != FALSE;
}

// A free name next to the file for setting it aside until the next restart.
std::wstring AsideName(const std::wstring& path) {
    // Tries up to 16 names built from the tick count, each attempt shifted by 7919. With a tick
    // count of 0x1000, attempt 1 gives 4096 + 7919 = 0x2EEF and the suffix ".00002eef.del". After
    // 16 names that all exist it returns empty, which callers treat as failure.
    for (DWORD attempt = 0; attempt < 16; ++attempt) {
        wchar_t suffix[32];
        swprintf(suffix, 32, L".%08lx.del", static_cast<unsigned long>(::GetTickCount() + attempt * 7919u));
        std::wstring aside = path + suffix;
        // Any name that already has attributes is skipped. The caller's rename also uses no
        // replace flag, so an existing file is never overwritten.
        if (::GetFileAttributesW(aside.c_str()) == INVALID_FILE_ATTRIBUTES) return aside;
    }
    return {};
}

// DELETE allows the disposition and FILE_LIST_DIRECTORY allows ListFolder. The attribute rights
// cover the tag query and clearing read-only, and SYNCHRONIZE is needed for synchronous I/O on the
// handle.
constexpr ACCESS_MASK kTreeAccess =
    DELETE | FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES | SYNCHRONIZE;

// Clearing read-only, hidden and system, one more attempt; never a restart-time operation.
bool DeleteFileNow(const std::wstring& path) {
    // Attributes are touched only after a plain delete has failed. The result of
    // SetFileAttributesW is ignored because the second delete decides.
    if (::DeleteFileW(path.c_str())) return true;
    ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    return ::DeleteFileW(path.c_str()) != FALSE;
}

// Opens `name` inside the folder behind `parent` without following a link, so that a name swapped
// for a junction after the listing still refers to the link.
qmo::TKernelHandle OpenChild(HANDLE parent, const std::wstring& name, ACCESS_MASK access, ULONG options) {
    // Length is in bytes without a terminator, as NtCreateFile expects. The name is not copied, so
    // `name` must outlive the call.
    UNICODE_STRING unicodeName;
    unicodeName.Buffer = const_cast<PWSTR>(name.c_str());
    unicodeName.Length = static_cast<USHORT>(name.size() * sizeof(wchar_t));
    unicodeName.MaximumLength = unicodeName.Length;
    OBJECT_ATTRIBUTES attributes;
    // Passing `parent` as the root directory makes the lookup relative to the open folder, not to
    // a path that could be rerouted above it.
    InitializeObjectAttributes(&attributes, &unicodeName, OBJ_CASE_INSENSITIVE, parent, nullptr);
    IO_STATUS_BLOCK io{};
    HANDLE handle = nullptr;
    // FILE_OPEN only opens what exists. FILE_OPEN_REPARSE_POINT opens a link itself, and backup
    // intent lets enabled backup and restore privileges apply. Sharing everything avoids conflicts
    // with other open handles.
    const NTSTATUS status = ::NtCreateFile(
        &handle, access | SYNCHRONIZE, &attributes, &io, nullptr, 0,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, FILE_OPEN,
        options | FILE_OPEN_REPARSE_POINT | FILE_SYNCHRONOUS_IO_NONALERT | FILE_OPEN_FOR_BACKUP_INTENT, nullptr, 0);
    // Any negative NTSTATUS is turned into a Win32 code, so callers can read it with GetLastError
    // like any Win32 failure.
    if (status < 0) ::SetLastError(::RtlNtStatusToDosError(status));
    return qmo::TKernelHandle(status >= 0 ? handle : nullptr);
}

// Marks the object for deletion when its last handle closes; a read-only file loses that
// attribute first.
bool DeleteByHandle(HANDLE handle) {
    // This is the first attempt, with no attributes changed. The same disposition record is reused
    // for the retry below.
    FILE_DISPOSITION_INFO disposition{TRUE};
    if (::SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof(disposition))) return true;
    FILE_BASIC_INFO basic{};
    if (!::GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof(basic))) return false;
    // When none of read-only, hidden or system is set, clearing attributes cannot help, so it
    // gives up.
    if (!(basic.FileAttributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)))
        return false;
    // A folder keeps only its directory bit and a file becomes plain, which clears all three
    // blocking attributes in one write.
    basic.FileAttributes =
        (basic.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
    if (!::SetFileInformationByHandle(handle, FileBasicInfo, &basic, sizeof(basic))) return false;
    return ::SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof(disposition)) != FALSE;
}

// The extended disposition of Windows 10, which the headers declare only for that target.
constexpr int kFileDispositionInfoEx = 21;
constexpr DWORD kDispositionDelete = 0x1;
constexpr DWORD kDispositionPosixSemantics = 0x2;
constexpr DWORD kDispositionIgnoreReadOnly = 0x10;

// Name and attributes as the listing reported them. The object may have changed by the time it is
// opened.
struct TListedEntry {
    std::wstring Name;
    DWORD Attributes;
};

// The first query uses the restart class, so each call lists from the beginning even on a handle
// that was listed before. Later queries continue from there, and the loop ends when the query
// fails, which includes running out of entries.
std::vector<TListedEntry> ListFolder(HANDLE folder) {
    std::vector<TListedEntry> entries;
    std::vector<BYTE> buffer(64 * 1024);
    FILE_INFO_BY_HANDLE_CLASS infoClass = FileIdBothDirectoryRestartInfo;
    while (::GetFileInformationByHandleEx(folder, infoClass, buffer.data(), static_cast<DWORD>(buffer.size()))) {
        infoClass = FileIdBothDirectoryInfo;
        size_t offset = 0;
        for (;;) {
            const auto* info = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(buffer.data() + offset);
            // FileNameLength is in bytes and the name is not terminated, so the length alone
            // bounds the copy.
            std::wstring name(info->FileName, info->FileNameLength / sizeof(wchar_t));
            if (name != L"." && name != L"..") entries.push_back({std::move(name), info->FileAttributes});
            // Records are chained by NextEntryOffset; zero marks the last record in this buffer.
            if (info->NextEntryOffset == 0) break;
            offset += info->NextEntryOffset;
        }
    }
    return entries;
}

// What cannot be removed now: scheduled for the next restart with `later`, otherwise left where it
// is and traced, so that what an uninstall left behind can be found.
void LeaveOrSchedule(const std::wstring& path, bool directory, bool later, DWORD error) {
    // Without `later`, or when scheduling fails, the entry is only traced with the error code from
    // the failed open or delete.
    if (later && (directory ? DeleteFolderAtRestart(path) : DeleteFileAtRestart(path))) return;
    Trace(L"left " + path + L": " + ErrorText(error));
}

// Deletes depth first: a subfolder is emptied before its own handle gets the disposition. Nothing
// is reported to the caller; failures end up in LeaveOrSchedule.
void RemoveChildren(HANDLE folder, const std::wstring& folderPath, bool later) {
    for (const TListedEntry& entry : ListFolder(folder)) {
        const std::wstring path = folderPath + L"\\" + entry.Name;
        const bool directory = entry.Attributes & FILE_ATTRIBUTE_DIRECTORY;
        // Folders get kTreeAccess so the recursion can list them. FILE_NON_DIRECTORY_FILE makes a
        // file's open fail if the name now refers to a folder.
        qmo::TKernelHandle child = OpenChild(
            folder, entry.Name, directory ? kTreeAccess : DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
            directory ? 0 : FILE_NON_DIRECTORY_FILE);
        // This is read at once so it still holds OpenChild's failure code when the open returned
        // no handle.
        DWORD error = ::GetLastError();
        bool removed = false;
        if (child) {
            FILE_ATTRIBUTE_TAG_INFO tag{};
            const bool known = ::GetFileInformationByHandleEx(child.Get(), FileAttributeTagInfo, &tag, sizeof(tag));
            // A link flag from either the listing or the handle is enough to keep the walk out of
            // it; the link itself is still deleted.
            const bool link = (entry.Attributes & FILE_ATTRIBUTE_REPARSE_POINT) ||
                (known && (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT));
            // The tag from the open handle decides whether to recurse, not the listed attributes.
            if (known && (tag.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) && !link)
                RemoveChildren(child.Get(), path, later);
            removed = DeleteByHandle(child.Get());
            if (!removed) error = ::GetLastError();
        }
        // The handle is closed before the entry is scheduled or traced by path, so this process no
        // longer holds it open.
        child.Reset();
        if (!removed) LeaveOrSchedule(path, directory, later, error);
    }
}

} // namespace

bool IsExistingFile(const std::wstring& path) {
    DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool IsExistingFolder(const std::wstring& path) {
    DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

int64_t FileSizeOf(const std::wstring& path) {
    WIN32_FIND_DATAW data;
    // FindFirstFileW also matches wildcards, so "*.txt" reports the size of the first match.
    qmo::TFindHandle find(::FindFirstFileW(path.c_str(), &data));
    if (!find) return -1;
    // High and low halves are joined: high 1 and low 16 give 4294967312.
    return (static_cast<int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

bool ForceDeleteFile(const std::wstring& path) {
    // A folder or missing path fails here, before any delete or rename.
    if (!IsExistingFile(path)) return false;
    if (DeleteFileNow(path)) return true;
    // A running program can be renamed but not deleted: its name is free again at once.
    const std::wstring aside = AsideName(path);
    // The rename uses flags 0, so it fails rather than replace an existing file.
    if (aside.empty() || !::MoveFileExW(path.c_str(), aside.c_str(), 0)) return false;
    if (ScheduleAtRestart(aside)) return true;
    // Without the right to schedule it (not elevated) the file would stay set aside for good.
    ::MoveFileExW(aside.c_str(), path.c_str(), 0);
    return false;
}

bool ForceDeleteFileOrLater(const std::wstring& path, bool later) {
    // Without `later` nothing is set aside for the next restart either: the path may lie where a
    // less privileged user can swap it for a link before the restart-time delete runs.
    if (!later) return IsExistingFile(path) && DeleteFileNow(path);
    if (ForceDeleteFile(path)) return true;
    // This runs when ForceDeleteFile failed, including when no file exists, and
    // DeleteFileAtRestart reports true in that case.
    return DeleteFileAtRestart(path);
}

bool CopyFileFromHandle(HANDLE source, const std::wstring& target) {
    try {
        LARGE_INTEGER start{};
        // Rewinds `source`, so its earlier position does not matter.
        if (!::SetFilePointerEx(source, start, nullptr, FILE_BEGIN)) return false;
        qmo::TKernelHandle output(
            ::CreateFileW(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!output) return false;
        std::vector<BYTE> buffer(1 << 16);
        bool ok = true;
        for (;;) {
            DWORD read = 0;
            // A read error stops the copy, and a read of zero bytes marks the end of the data.
            if (!::ReadFile(source, buffer.data(), static_cast<DWORD>(buffer.size()), &read, nullptr)) {
                ok = false;
                break;
            }
            if (read == 0) break;
            DWORD written = 0;
            // A short write counts as failure, just like an error.
            if (!::WriteFile(output.Get(), buffer.data(), read, &written, nullptr) || written != read) {
                ok = false;
                break;
            }
        }
        // The copy succeeds only if the data was also flushed.
        ok = ok && ::FlushFileBuffers(output.Get());
        // The handle is closed first because its share mode 0 would block the delete of a failed
        // copy.
        output.Reset();
        if (!ok) ::DeleteFileW(target.c_str());
        return ok;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool CopyFileGranted(const std::wstring& source, const std::wstring& target, bool grant, bool overwrite) {
    if (!IsExistingFile(source)) return false;
    if (IsExistingFile(target)) {
        if (!overwrite) return false;
        // The old target must be gone, or set aside for restart, before copying; otherwise the
        // copy fails.
        if (!ForceDeleteFile(target)) return false;
    }
    // FALSE allows overwriting, but the existing target has already been removed above.
    bool copied = ::CopyFileW(source.c_str(), target.c_str(), FALSE) != FALSE;
    // A failed grant does not change the result.
    if (copied && grant) GrantEveryoneFullAccess(target);
    return copied;
}

bool ReplaceFileAtRestart(const std::wstring& source, const std::wstring& target) {
    if (!IsWinNT()) return false;
    return ::MoveFileExW(source.c_str(), target.c_str(), kRestartFlags) != FALSE;
}

bool MoveFileLater(const std::wstring& source, const std::wstring& target, bool tryNow) {
    if (!IsExistingFile(source)) return false;
    bool moved = false;
    // With `tryNow`, the move may also copy across volumes, may replace the target, and waits
    // until the data is written.
    if (tryNow)
        moved = ::MoveFileExW(source.c_str(), target.c_str(),
                              MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED | MOVEFILE_WRITE_THROUGH) != FALSE;
    ::MoveFileExW(source.c_str(), target.c_str(), kRestartFlags);
    return moved;
}

bool DeleteFileAtRestart(const std::wstring& path) {
    if (!IsWinNT()) return false;
    // A missing file already counts as done.
    if (!IsExistingFile(path)) return true;
    return ScheduleAtRestart(path);
}

bool DeleteFolderAtRestart(const std::wstring& path) {
    if (!IsWinNT()) return false;
    // A missing folder already counts as done.
    if (!IsExistingFolder(path)) return true;
    return ScheduleAtRestart(path);
}

bool GrantEveryoneFullAccess(const std::wstring& path) {
    // Owner and group are read so the descriptor passed to AddEveryoneToDescriptor is complete;
    // only the DACL is written back.
    return GrantEveryone(path, OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION);
}

bool GrantEveryoneFullAccessDacl(const std::wstring& path) { return GrantEveryone(path, DACL_SECURITY_INFORMATION); }

// Recurses up to an existing folder or a root, then creates folders on the way back down. "C:\a\b"
// with only "C:" present creates "C:\a" and then "C:\a\b".
bool CreateFolderPath(const std::wstring& path, bool worldAccess) {
    try {
        std::wstring folder = WithoutTrailingBackslash(path);
        if (folder.empty()) return false;
        if (IsRootPath(folder) || IsExistingFolder(folder)) return true;
        std::wstring parent = ParentOf(folder);
        if (parent == folder) return true;
        // A relative single name has no parent to create.
        if (!parent.empty() && !CreateFolderPath(parent, worldAccess)) return false;
        // A null value means the new folder inherits its parent's permissions.
        SECURITY_ATTRIBUTES* attributes = worldAccess ? WorldFileSecurityAttributes() : nullptr;
        if (::CreateDirectoryW(folder.c_str(), attributes)) return true;
        // Another thread or process may have created it meanwhile.
        return IsExistingFolder(folder);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool RemoveFolderTree(const std::wstring& path, bool later) {
    try {
        // The path is normalised to match the form CreateFolderPath and IsRootPath use.
        const std::wstring folder = WithoutTrailingBackslash(path);
        if (folder.empty()) return false;
        // Backup semantics are needed to open a directory. FILE_FLAG_OPEN_REPARSE_POINT opens a
        // link at the top itself, not its target.
        qmo::TKernelHandle handle(
            ::CreateFileW(folder.c_str(), kTreeAccess, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                          OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        if (!handle) {
            // Not there (false), or held so that it cannot even be opened.
            const DWORD error = ::GetLastError();
            // A path that is not there counts as failure, not as removed.
            if (!IsExistingFolder(folder)) return false;
            if (later && DeleteFolderAtRestart(folder)) return true;
            Trace(L"left " + folder + L": " + ErrorText(error));
            return false;
        }
        FILE_ATTRIBUTE_TAG_INFO tag{};
        // Without attribute information nothing is deleted.
        if (!::GetFileInformationByHandleEx(handle.Get(), FileAttributeTagInfo, &tag, sizeof(tag))) return false;
        // Wine reports a link only by path, not through a handle opened on it.
        const DWORD byPath = ::GetFileAttributesW(folder.c_str());
        const bool link = (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ||
            (byPath != INVALID_FILE_ATTRIBUTES && (byPath & FILE_ATTRIBUTE_REPARSE_POINT));
        // A file at this path is left alone.
        if (!(tag.FileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
        // The contents of a link are never walked; only the link itself is deleted below.
        if (!link) RemoveChildren(handle.Get(), folder, later);
        if (DeleteByHandle(handle.Get())) return true;
        const DWORD error = ::GetLastError();
        // The handle is closed before DeleteFolderAtRestart checks and schedules by path.
        handle.Reset();
        if (later && DeleteFolderAtRestart(folder)) return true;
        Trace(L"left " + folder + L": " + ErrorText(error));
        return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// A captureless lambda becomes a function pointer, so tests can replace it; by default it forwards
// to SetNamedSecurityInfoW. The const_cast only matches that function's non-const parameter.
DWORD(WINAPI* SetFileSecurityHook)
(LPCWSTR, SE_OBJECT_TYPE, SECURITY_INFORMATION, PSID, PSID, PACL,
 PACL) = [](LPCWSTR path, SE_OBJECT_TYPE type, SECURITY_INFORMATION info, PSID owner, PSID group, PACL dacl,
            PACL sacl) -> DWORD {
    return ::SetNamedSecurityInfoW(const_cast<LPWSTR>(path), type, info, owner, group, dacl, sacl);
};

bool ProtectProgramFolder(const std::wstring& path) {
    // `dacl` and `owner` point into this descriptor, so it must stay alive until the writes below
    // are done.
    qmo::TLocalSecurityDescriptor descriptor;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(kProgramFolderSddl, SDDL_REVISION_1, descriptor.Put(),
                                                                nullptr))
        return false;
    BOOL present = FALSE, defaulted = FALSE;
    PACL dacl = nullptr;
    PSID owner = nullptr;
    // A missing or null DACL, or a missing owner, fails before any privilege is enabled.
    if (!::GetSecurityDescriptorDacl(descriptor.Get(), &present, &dacl, &defaulted) || !present || !dacl) return false;
    if (!::GetSecurityDescriptorOwner(descriptor.Get(), &owner, &defaulted) || !owner) return false;
    const std::wstring folder = WithoutTrailingBackslash(path);
    // Taking a folder that a standard user made, whose DACL may deny administrators everything,
    // needs the take-ownership privilege; making Administrators its owner needs restore.
    TScopedPrivileges privileges({SE_TAKE_OWNERSHIP_NAME, SE_RESTORE_NAME});
    if (!privileges.Enabled()) {
        Trace(L"no take-ownership and restore privileges");
        return false;
    }
    // The owner first: the owner may change any DACL, so a folder that stays a user's stays theirs.
    DWORD rc = SetFileSecurityHook(folder.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, owner, nullptr, nullptr,
                                   nullptr);
    // The DACL is written only after the owner has been changed. The protected flag stops
    // inheritance from the parent folder.
    if (rc == ERROR_SUCCESS)
        rc = SetFileSecurityHook(folder.c_str(), SE_FILE_OBJECT,
                                 DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                 dacl, nullptr);
    if (rc != ERROR_SUCCESS) {
        TraceError(rc);
        return false;
    }
    // What the folder has now, not what was asked for: a write that reported success but did not
    // take (a file system without permissions) must not pass.
    qmo::TLocalSecurityDescriptor written;
    PSID writtenOwner = nullptr;
    PACL writtenDacl = nullptr;
    // Reads back owner and DACL into `written`, which owns the memory behind writtenOwner and
    // writtenDacl.
    rc = ::GetNamedSecurityInfoW(folder.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                 &writtenOwner, nullptr, &writtenDacl, nullptr, written.Put());
    const std::vector<BYTE> installer = InstallingAdministrator();
    if (rc != ERROR_SUCCESS ||
        !OnlyAdministratorsControl(written.Get(), installer.empty() ? nullptr : const_cast<BYTE*>(installer.data()),
                                   TFolderRights::frChange)) {
        Trace(L"does not read back as controlled by administrators alone: " + folder);
        return false;
    }
    return true;
}

bool RenameOpenFile(HANDLE handle, const std::wstring& target) {
    try {
        // FILE_RENAME_INFO already holds one character of FileName, so this is room for the name;
        // it has no terminator, and FileNameLength gives the length.
        std::vector<BYTE> buffer(sizeof(FILE_RENAME_INFO) + target.size() * sizeof(wchar_t));
        auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
        // An existing file at `target` makes the rename fail. With no root directory, `target`
        // must be a full path.
        rename->ReplaceIfExists = FALSE;
        rename->RootDirectory = nullptr;
        rename->FileNameLength = static_cast<DWORD>(target.size() * sizeof(wchar_t));
        std::wmemcpy(rename->FileName, target.c_str(), target.size());
        return ::SetFileInformationByHandle(handle, FileRenameInfo, rename, static_cast<DWORD>(buffer.size())) != FALSE;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool DeleteOpenFile(HANDLE handle) {
    // Gone from the folder at once (Windows 10 and later), not only when the last handle closes.
    struct {
        DWORD Flags;
    } posix{kDispositionDelete | kDispositionPosixSemantics | kDispositionIgnoreReadOnly};
    if (::SetFileInformationByHandle(handle, static_cast<FILE_INFO_BY_HANDLE_CLASS>(kFileDispositionInfoEx), &posix,
                                     sizeof(posix)))
        return true;
    return DeleteByHandle(handle);
}

// Continues after a failed entry so that as much as possible is removed, and reports false at the
// end. Subfolders are emptied with no set-aside list, so a held file inside a subfolder is never
// renamed and leaves that subfolder, and this call, false.
bool EmptyFolderByHandle(HANDLE folder, const std::wstring& folderPath, std::vector<std::wstring>* setAside) {
    try {
        bool emptied = true;
        for (const TListedEntry& entry : ListFolder(folder)) {
            const bool directory = entry.Attributes & FILE_ATTRIBUTE_DIRECTORY;
            qmo::TKernelHandle child = OpenChild(
                folder, entry.Name, directory ? kTreeAccess : DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                directory ? 0 : FILE_NON_DIRECTORY_FILE);
            // An entry that cannot be opened is left and counts against the result.
            if (!child) {
                emptied = false;
                continue;
            }
            FILE_ATTRIBUTE_TAG_INFO tag{};
            const bool known = ::GetFileInformationByHandleEx(child.Get(), FileAttributeTagInfo, &tag, sizeof(tag));
            const bool link = (entry.Attributes & FILE_ATTRIBUTE_REPARSE_POINT) ||
                (known && (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT));
            const std::wstring path = folderPath + L"\\" + entry.Name;
            if (known && (tag.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) && !link &&
                !EmptyFolderByHandle(child.Get(), path, nullptr)) {
                emptied = false;
                continue;
            }
            if (DeleteOpenFile(child.Get())) continue;
            // A loaded program or library cannot be deleted, but renamed: under a name nothing loads.
            const std::wstring aside = directory || link || !setAside ? std::wstring() : AsideName(path);
            if (!aside.empty() && RenameOpenFile(child.Get(), aside) && ScheduleAtRestart(aside)) {
                // Stores the name relative to this folder: with folderPath "C:\P" and aside
                // "C:\P\a.dll.00002eef.del", it stores "a.dll.00002eef.del".
                setAside->push_back(aside.substr(folderPath.size() + 1));
                continue;
            }
            emptied = false;
        }
        if (!emptied) return false;
        // Whatever is left, other than what was set aside, was put there meanwhile or is still
        // held open by somebody else.
        for (const TListedEntry& entry : ListFolder(folder)) {
            bool known = false;
            if (setAside)
                for (const std::wstring& name : *setAside) known = known || name == entry.Name;
            if (!known) return false;
        }
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

void PauseMs(DWORD milliseconds) { ::Sleep(milliseconds); }

} // namespace qmo
