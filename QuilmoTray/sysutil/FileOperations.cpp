#include "sysutil/FileOperations.h"

#include "sysutil/ObjectSecurity.h"
#include "sysutil/SystemInfo.h"

#include "UniqueHandle.h"

#include <new>
#include <vector>

namespace {

constexpr DWORD kRestartFlags = MOVEFILE_DELAY_UNTIL_REBOOT | MOVEFILE_REPLACE_EXISTING;

std::wstring WithoutTrailingBackslash(std::wstring path) {
    while (!path.empty() && (path.back() == L'\\' || path.back() == L'/')) path.pop_back();
    return path;
}

std::wstring ParentOf(const std::wstring& path) {
    size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

// "X:", "\\server\share" and the like: nothing above them can be created.
bool IsRootPath(const std::wstring& path) {
    if (path.size() == 2 && path[1] == L':') return true;
    if (path.rfind(L"\\\\", 0) == 0) {
        size_t server = path.find(L'\\', 2);
        return server == std::wstring::npos || path.find(L'\\', server + 1) == std::wstring::npos;
    }
    return false;
}

bool GrantEveryone(const std::wstring& path, SECURITY_INFORMATION readInfo) {
    if (!IsWinNT()) return false;
    try {
        // First into a small buffer, then into the size the call asks for.
        std::vector<BYTE> descriptor(40);
        DWORD needed = 0;
        if (!::GetFileSecurityW(path.c_str(), readInfo, descriptor.data(), static_cast<DWORD>(descriptor.size()),
                                &needed)) {
            if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER || needed == 0) return false;
            descriptor.assign(needed, 0);
            if (!::GetFileSecurityW(path.c_str(), readInfo, descriptor.data(), needed, &needed)) return false;
        }
        if (!::IsValidSecurityDescriptor(descriptor.data())) return false;
        TSecurityDescriptorBuffer granted = AddEveryoneToDescriptor(descriptor.data(), EveryoneName());
        if (granted.empty()) return false;
        return ::SetFileSecurityW(path.c_str(), DACL_SECURITY_INFORMATION, granted.data()) != FALSE;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool ScheduleAtRestart(const std::wstring& path) {
    if (!IsWinNT()) return false;
    return ::MoveFileExW(path.c_str(), nullptr, kRestartFlags) != FALSE;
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
    qmo::TFindHandle find(::FindFirstFileW(path.c_str(), &data));
    if (!find) return -1;
    return (static_cast<int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

bool ForceDeleteFile(const std::wstring& path) {
    if (!IsExistingFile(path)) return false;
    if (::DeleteFileW(path.c_str())) return true;
    // Read-only, or a DACL that keeps even the owner out: take both away and try once more.
    GrantEveryoneFullAccess(path);
    ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    return ::DeleteFileW(path.c_str()) != FALSE;
}

bool ForceDeleteFileOrLater(const std::wstring& path, bool later) {
    if (ForceDeleteFile(path)) return true;
    return later && DeleteFileAtRestart(path);
}

bool CopyFileGranted(const std::wstring& source, const std::wstring& target, bool grant, bool overwrite) {
    if (!IsExistingFile(source)) return false;
    if (IsExistingFile(target)) {
        if (!overwrite) return false;
        if (!ForceDeleteFile(target)) return false;
    }
    bool copied = ::CopyFileW(source.c_str(), target.c_str(), FALSE) != FALSE;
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
    if (tryNow)
        moved = ::MoveFileExW(source.c_str(), target.c_str(),
                              MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED | MOVEFILE_WRITE_THROUGH) != FALSE;
    ::MoveFileExW(source.c_str(), target.c_str(), kRestartFlags);
    return moved;
}

bool DeleteFileAtRestart(const std::wstring& path) {
    if (!IsWinNT()) return false;
    if (!IsExistingFile(path)) return true;
    return ScheduleAtRestart(path);
}

bool DeleteFolderAtRestart(const std::wstring& path) {
    if (!IsWinNT()) return false;
    if (!IsExistingFolder(path)) return true;
    return ScheduleAtRestart(path);
}

bool GrantEveryoneFullAccess(const std::wstring& path) {
    return GrantEveryone(path, OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION);
}

bool GrantEveryoneFullAccessDacl(const std::wstring& path) {
    return GrantEveryone(path, DACL_SECURITY_INFORMATION);
}

bool CreateFolderPath(const std::wstring& path, bool worldAccess) {
    try {
        std::wstring folder = WithoutTrailingBackslash(path);
        if (folder.empty()) return false;
        if (IsRootPath(folder) || IsExistingFolder(folder)) return true;
        std::wstring parent = ParentOf(folder);
        if (parent == folder) return true;
        // A relative single name has no parent to create.
        if (!parent.empty() && !CreateFolderPath(parent, worldAccess)) return false;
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
        std::wstring folder = path;
        if (folder.empty()) return false;
        if (folder.back() != L'\\') folder += L'\\';

        // A junction or symbolic link is removed as a link: following it would delete whatever it
        // points at, and these trees live in folders that other users can write to while the
        // removal runs elevated.
        DWORD attributes = ::GetFileAttributesW(folder.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
            WIN32_FIND_DATAW data;
            qmo::TFindHandle find(::FindFirstFileExW((folder + L"*.*").c_str(), FindExInfoBasic, &data,
                                                     FindExSearchNameMatch, nullptr, 0));
            if (find) {
                do {
                    std::wstring name = data.cFileName;
                    if (name == L"." || name == L"..") continue;
                    std::wstring entry = folder + name;
                    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                        RemoveFolderTree(entry, later);
                    else
                        ForceDeleteFileOrLater(entry, later);
                } while (::FindNextFileW(find.Get(), &data));
            }
        }

        std::wstring bare = WithoutTrailingBackslash(folder);
        if (::RemoveDirectoryW(bare.c_str())) return true;
        return later && DeleteFolderAtRestart(bare);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

void PauseMs(DWORD milliseconds) {
    ::Sleep(milliseconds);
}
