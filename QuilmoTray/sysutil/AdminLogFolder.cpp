/*
 * Keeps one checked handle to the administrators-only folder and reaches every file through
 * OpenFile, which opens the name relative to that handle with the native call and refuses links,
 * folders and files with a second name. The write, rename and delete operations each open through
 * it with the access and disposition they need. FileNames lists the folder through the same
 * handle.
 */
#include "sysutil/AdminLogFolder.h"

#include "sysutil/ObjectSecurity.h"

#include <winternl.h>

#include <new>

namespace qmo {

namespace {

// Listing, and making files in it.
constexpr ACCESS_MASK kFolderAccess =
    FILE_LIST_DIRECTORY | FILE_ADD_FILE | FILE_TRAVERSE | FILE_READ_ATTRIBUTES | SYNCHRONIZE;

// A path that cannot be read counts as no link, leaving the decision to the handle checks.
bool IsLinkByPath(const std::wstring& path) {
    // Wine 8 reports a link only by path: a handle opened on it is the link's target.
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// Backup semantics are needed to open a folder at all; opening the reparse point itself lets the
// attribute check below see a link.
qmo::TKernelHandle OpenFolder(const std::wstring& path) {
    // No delete sharing: while this handle is open, nobody can rename the folder or swap it.
    return qmo::TKernelHandle(::CreateFileW(path.c_str(), kFolderAccess, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                            nullptr));
}

} // namespace

TAdminLogFolder::TAdminLogFolder(const std::wstring& path) : FPath(path) {
    if (FPath.empty()) return;
    qmo::TKernelHandle folder = OpenFolder(FPath);
    // Only a missing folder is made; any other open failure leaves the instance not open.
    if (!folder && ::GetLastError() == ERROR_FILE_NOT_FOUND) {
        TSecurityAttributesPtr attributes = SecurityAttributesFromSddl(kAdminLogFolderSddl);
        // Without the DACL the folder is not made at all, so it never appears with looser,
        // inherited rights.
        if (!attributes) return;
        // Another process may make it at the same moment; it is opened and checked either way.
        (void)::CreateDirectoryW(FPath.c_str(), attributes->Get());
        folder = OpenFolder(FPath);
    }
    if (!folder) return;
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (!::GetFileInformationByHandleEx(folder.Get(), FileAttributeTagInfo, &tag, sizeof(tag))) return;
    // A link opened as itself, or a file, leaves FHandle empty with ERROR_CANT_ACCESS_FILE.
    if (!(tag.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) || (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        ::SetLastError(ERROR_CANT_ACCESS_FILE);
        return;
    }
    if (IsLinkByPath(FPath)) {
        ::SetLastError(ERROR_CANT_ACCESS_FILE);
        return;
    }
    FHandle = std::move(folder);
}

qmo::TKernelHandle TAdminLogFolder::OpenFile(const std::wstring& name, ACCESS_MASK access, ULONG disposition) const {
    // Separators and colons are refused so the name stays one entry of this folder and cannot name
    // a stream; an empty name would open the folder itself.
    if (!FHandle || name.empty() || name.find_first_of(L"\\/:") != std::wstring::npos) {
        ::SetLastError(ERROR_INVALID_NAME);
        return {};
    }
    UNICODE_STRING unicodeName;
    unicodeName.Buffer = const_cast<PWSTR>(name.c_str());
    unicodeName.Length = static_cast<USHORT>(name.size() * sizeof(wchar_t));
    unicodeName.MaximumLength = unicodeName.Length;
    OBJECT_ATTRIBUTES attributes;
    // The folder handle is the root, so the name is looked up inside that folder whatever its path
    // now leads to.
    InitializeObjectAttributes(&attributes, &unicodeName, OBJ_CASE_INSENSITIVE, FHandle.Get(), nullptr);
    IO_STATUS_BLOCK io{};
    HANDLE handle = nullptr;
    const NTSTATUS status =
        ::NtCreateFile(&handle, access | FILE_READ_ATTRIBUTES | SYNCHRONIZE, &attributes, &io, nullptr,
                       FILE_ATTRIBUTE_NORMAL, FILE_SHARE_READ | FILE_SHARE_WRITE, disposition,
                       FILE_NON_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT | FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0);
    if (status < 0) {
        ::SetLastError(::RtlNtStatusToDosError(status));
        return {};
    }
    qmo::TKernelHandle file(handle);
    FILE_ATTRIBUTE_TAG_INFO tag{};
    FILE_STANDARD_INFO standard{};
    if (!::GetFileInformationByHandleEx(file.Get(), FileAttributeTagInfo, &tag, sizeof(tag)) ||
        !::GetFileInformationByHandleEx(file.Get(), FileStandardInfo, &standard, sizeof(standard)))
        return {};
    // A file with two names reports NumberOfLinks 2 and is refused, since writes to it would also
    // reach the other name.
    if ((tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) || standard.NumberOfLinks != 1 ||
        IsLinkByPath(FPath + L"\\" + name)) {
        ::SetLastError(ERROR_CANT_ACCESS_FILE);
        return {};
    }
    return file;
}

int64_t TAdminLogFolder::FileSize(const std::wstring& name) const {
    const qmo::TKernelHandle file = OpenFile(name, 0, FILE_OPEN);
    LARGE_INTEGER size{};
    if (!file || !::GetFileSizeEx(file.Get(), &size)) return -1;
    return size.QuadPart;
}

bool TAdminLogFolder::Append(const std::wstring& name, const void* data, DWORD size) {
    // FILE_APPEND_DATA without FILE_WRITE_DATA sends every write to the end of the file.
    const qmo::TKernelHandle file = OpenFile(name, FILE_APPEND_DATA, FILE_OPEN_IF);
    DWORD written = 0;
    return file && ::WriteFile(file.Get(), data, size, &written, nullptr) && written == size;
}

qmo::TKernelHandle TAdminLogFolder::CreateNew(const std::wstring& name) {
    // FILE_CREATE fails when the name exists, so an existing file is never reused.
    return OpenFile(name, GENERIC_READ | GENERIC_WRITE, FILE_CREATE);
}

bool TAdminLogFolder::Rename(const std::wstring& from, const std::wstring& to) {
    // `to` never passes through OpenFile, so it gets the same separator check here.
    if (to.empty() || to.find_first_of(L"\\/:") != std::wstring::npos) return false;
    const qmo::TKernelHandle file = OpenFile(from, DELETE, FILE_OPEN);
    if (!file) return false;
    try {
        // Named relative to the folder's handle: the new name lands in this folder whatever
        // happens to its path meanwhile. (Wine 8's SetFileInformationByHandle refuses a rename
        // relative to a folder handle; the native call takes it, as on Windows.)
        std::vector<BYTE> buffer(sizeof(FILE_RENAME_INFO) + to.size() * sizeof(wchar_t));
        auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
        info->ReplaceIfExists = TRUE;
        info->RootDirectory = FHandle.Get();
        info->FileNameLength = static_cast<DWORD>(to.size() * sizeof(wchar_t));
        to.copy(info->FileName, to.size());
        IO_STATUS_BLOCK io{};
        const NTSTATUS status =
            ::NtSetInformationFile(file.Get(), &io, info, static_cast<ULONG>(buffer.size()), FileRenameInformation);
        if (status < 0) ::SetLastError(::RtlNtStatusToDosError(status));
        return status >= 0;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool TAdminLogFolder::Delete(const std::wstring& name) {
    const qmo::TKernelHandle file = OpenFile(name, DELETE, FILE_OPEN);
    // Delete-on-close: the file goes when the handle closes at the end of this call.
    FILE_DISPOSITION_INFO disposition{TRUE};
    return file && ::SetFileInformationByHandle(file.Get(), FileDispositionInfo, &disposition, sizeof(disposition));
}

std::vector<std::wstring> TAdminLogFolder::FileNames() const {
    std::vector<std::wstring> names;
    if (!FHandle) return names;
    try {
        // Each call fills as many entries as fit; the loop ends when the call fails at the end of
        // the listing.
        std::vector<BYTE> buffer(64 * 1024);
        // The restart class starts the listing from the top even on a handle listed before; later
        // calls continue it.
        FILE_INFO_BY_HANDLE_CLASS infoClass = FileIdBothDirectoryRestartInfo;
        while (::GetFileInformationByHandleEx(FHandle.Get(), infoClass, buffer.data(),
                                              static_cast<DWORD>(buffer.size()))) {
            infoClass = FileIdBothDirectoryInfo;
            for (size_t offset = 0;;) {
                const auto* info = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(buffer.data() + offset);
                // Folders, including the dot entries, and links are left out.
                if (!(info->FileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
                    names.emplace_back(info->FileName, info->FileNameLength / sizeof(wchar_t));
                if (info->NextEntryOffset == 0) break;
                offset += info->NextEntryOffset;
            }
        }
    } catch (const std::bad_alloc&) {
    }
    return names;
}

} // namespace qmo
