#include "sysutil/ProgramFolder.h"

#include "sysutil/FileOperations.h"
#include "sysutil/Trace.h"

#include <aclapi.h>
#include <sddl.h>
#include <shlobj.h>

#include <cwchar>
#include <cwctype>
#include <new>

namespace qmo {

namespace {

constexpr ACCESS_MASK kReplaceRights = DELETE | FILE_DELETE_CHILD | WRITE_DAC | WRITE_OWNER;
constexpr ACCESS_MASK kChangeRights =
    kReplaceRights | FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA | FILE_WRITE_ATTRIBUTES;

// SYSTEM, Administrators, TrustedInstaller; CREATOR OWNER and CREATOR GROUP, which in an entry
// that applies match nobody; OWNER RIGHTS, which is whoever the (checked) owner is.
constexpr const wchar_t* kAdministeringSids[] = {
    L"S-1-5-18", L"S-1-5-32-544", L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464",
    L"S-1-3-0",  L"S-1-3-1",      L"S-1-3-4"};

bool IsAdministering(PSID sid, PSID installer) {
    if (!sid || !::IsValidSid(sid)) return false;
    if (installer && ::EqualSid(sid, installer)) return true;
    for (const wchar_t* text : kAdministeringSids) {
        qmo::TLocalPtr<void> known;
        if (::ConvertStringSidToSidW(text, known.Put()) && ::EqualSid(sid, known.Get())) return true;
    }
    return false;
}

// What an allow entry grants, and to whom; false for entry kinds whose layout is not that of a
// plain allow entry.
bool AllowedRights(const ACE_HEADER* header, ACCESS_MASK& mask, PSID& sid) {
    if (header->AceType != ACCESS_ALLOWED_ACE_TYPE && header->AceType != ACCESS_ALLOWED_CALLBACK_ACE_TYPE) return false;
    const auto* ace = reinterpret_cast<const ACCESS_ALLOWED_ACE*>(header);
    mask = ace->Mask;
    GENERIC_MAPPING mapping = {FILE_GENERIC_READ, FILE_GENERIC_WRITE, FILE_GENERIC_EXECUTE, FILE_ALL_ACCESS};
    ::MapGenericMask(&mask, &mapping);
    sid = const_cast<DWORD*>(&ace->SidStart);
    return true;
}

bool IsDenyEntry(BYTE type) {
    return type == ACCESS_DENIED_ACE_TYPE || type == ACCESS_DENIED_OBJECT_ACE_TYPE ||
        type == ACCESS_DENIED_CALLBACK_ACE_TYPE || type == ACCESS_DENIED_CALLBACK_OBJECT_ACE_TYPE;
}

std::wstring Lower(std::wstring text) {
    for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(c));
    return text;
}

std::wstring WithoutTrailingBackslashes(std::wstring path) {
    while (path.size() > 3 && (path.back() == L'\\' || path.back() == L'/')) path.pop_back();
    return path;
}

// "X:\a\b" -> "X:\", "X:\a"; the path itself is not included.
std::vector<std::wstring> FoldersAbove(const std::wstring& folder) {
    std::vector<std::wstring> above{folder.substr(0, 3)};
    for (size_t slash = folder.find(L'\\', 3); slash != std::wstring::npos; slash = folder.find(L'\\', slash + 1))
        above.push_back(folder.substr(0, slash));
    return above;
}

qmo::TLocalSecurityDescriptor ProgramFolderDescriptor() {
    qmo::TLocalSecurityDescriptor descriptor;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(kProgramFolderSddl, SDDL_REVISION_1, descriptor.Put(),
                                                                nullptr))
        descriptor.Reset();
    return descriptor;
}

// Made with the owner and DACL at once: there is no moment in which it has the permissions it would
// inherit (every drive root passes "modify" on to what is made below it for all signed-in users).
bool CreateProgramFolder(const std::wstring& folder) {
    qmo::TLocalSecurityDescriptor descriptor = ProgramFolderDescriptor();
    if (!descriptor) return false;
    SECURITY_ATTRIBUTES attributes{sizeof(attributes), descriptor.Get(), FALSE};
    return ::CreateDirectoryW(folder.c_str(), &attributes) != FALSE;
}

// Held without FILE_SHARE_DELETE: while it is open nobody can delete or rename the folder, and the
// open fails while somebody else holds it in a way that could. Never follows a link.
qmo::TKernelHandle OpenFolder(const std::wstring& folder) {
    return qmo::TKernelHandle(::CreateFileW(
        folder.c_str(),
        READ_CONTROL | WRITE_DAC | WRITE_OWNER | DELETE | FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
        FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
}

enum class TOpened { opFolder, opNotFolder, opLink };

// A link on the way to the folder shows as a final path other than the one that was opened.
TOpened WhatIsOpen(HANDLE handle, const std::wstring& folder) {
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (!::GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof(tag))) return TOpened::opNotFolder;
    if (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return TOpened::opLink;
    if (!(tag.FileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return TOpened::opNotFolder;
    std::wstring final(MAX_PATH, L'\0');
    DWORD length = ::GetFinalPathNameByHandleW(handle, final.data(), static_cast<DWORD>(final.size()),
                                               FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length >= final.size()) {
        final.resize(length + 1);
        length = ::GetFinalPathNameByHandleW(handle, final.data(), static_cast<DWORD>(final.size()),
                                             FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    }
    if (length == 0 || length >= final.size()) return TOpened::opLink;
    final.resize(length);
    if (final.rfind(L"\\\\?\\", 0) == 0) final.erase(0, 4);
    return ::CompareStringOrdinal(final.c_str(), -1, folder.c_str(), -1, TRUE) == CSTR_EQUAL ? TOpened::opFolder
                                                                                             : TOpened::opLink;
}

bool ControlledByAdministrators(HANDLE folder, PSID installer) {
    qmo::TLocalSecurityDescriptor descriptor;
    PSID owner = nullptr;
    PACL dacl = nullptr;
    if (::GetSecurityInfo(folder, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner,
                          nullptr, &dacl, nullptr, descriptor.Put()) != ERROR_SUCCESS)
        return false;
    return OnlyAdministratorsControl(descriptor.Get(), installer, TFolderRights::frChange);
}

// Through the handle, and on the folder alone: the security functions that take a path or a
// handle (SetSecurityInfo) pass the new inheritable entries on to everything inside, and a file in
// there may be a hard link that a user made to a file elsewhere. What is inside is deleted anyway.
bool SecureOpenFolder(HANDLE folder, PSID installer) {
    qmo::TLocalSecurityDescriptor descriptor = ProgramFolderDescriptor();
    if (!descriptor) return false;
    // The owner first: as owner, Administrators may then write any DACL. The descriptor's DACL is
    // marked protected, so nothing is inherited from above.
    if (!::SetKernelObjectSecurity(folder, OWNER_SECURITY_INFORMATION, descriptor.Get())) {
        Trace(L"owner: " + ErrorText(::GetLastError()));
        return false;
    }
    if (!::SetKernelObjectSecurity(folder, DACL_SECURITY_INFORMATION, descriptor.Get())) {
        Trace(L"DACL: " + ErrorText(::GetLastError()));
        return false;
    }
    return ControlledByAdministrators(folder, installer);
}

std::wstring FreeNameBeside(const std::wstring& folder) {
    for (DWORD attempt = 0; attempt < 16; ++attempt) {
        wchar_t suffix[32];
        std::swprintf(suffix, 32, L".%08lx.old", static_cast<unsigned long>(::GetTickCount() + attempt * 7919u));
        std::wstring aside = folder + suffix;
        if (::GetFileAttributesW(aside.c_str()) == INVALID_FILE_ATTRIBUTES) return aside;
    }
    return {};
}

// Every folder above: a missing one is made like the program folder, an existing one must be a
// plain folder that no one but administrators can delete, rename or re-permit.
TProgramFolderResult PrepareFoldersAbove(const std::wstring& folder, PSID installer) {
    for (const std::wstring& above : FoldersAbove(folder)) {
        DWORD attributes = ::GetFileAttributesW(above.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES && above.size() > 3) {
            const DWORD error = ::GetLastError();
            if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND)
                return TProgramFolderResult::pfNotCreated;
            // Made by somebody else meanwhile: then it is checked like any existing one.
            if (!CreateProgramFolder(above) && ::GetLastError() != ERROR_ALREADY_EXISTS)
                return TProgramFolderResult::pfNotCreated;
            attributes = ::GetFileAttributesW(above.c_str());
        }
        if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
            return TProgramFolderResult::pfNotCreated;
        if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return TProgramFolderResult::pfLink;
        qmo::TLocalSecurityDescriptor descriptor;
        PSID owner = nullptr;
        PACL dacl = nullptr;
        const DWORD rc = ::GetNamedSecurityInfoW(above.c_str(), SE_FILE_OBJECT,
                                                 OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner,
                                                 nullptr, &dacl, nullptr, descriptor.Put());
        if (rc != ERROR_SUCCESS || !OnlyAdministratorsControl(descriptor.Get(), installer, TFolderRights::frReplace)) {
            Trace(L"not controlled by administrators alone: " + above);
            return TProgramFolderResult::pfUnsafeParent;
        }
    }
    return TProgramFolderResult::pfReady;
}

TProgramFolderResult Prepare(const std::wstring& folder, bool earlierInstallation) {
    if (IsUnsuitableProgramFolder(folder, SystemFolders())) return TProgramFolderResult::pfUnsuitable;
    // Ownership of what a user made, and deleting what they denied administrators access to.
    TScopedPrivileges privileges({SE_TAKE_OWNERSHIP_NAME, SE_RESTORE_NAME, SE_BACKUP_NAME});
    if (!privileges.Enabled()) return TProgramFolderResult::pfNoPrivileges;
    std::vector<BYTE> installerSid = InstallingAdministrator();
    PSID installer = installerSid.empty() ? nullptr : installerSid.data();

    if (const TProgramFolderResult above = PrepareFoldersAbove(folder, installer);
        above != TProgramFolderResult::pfReady)
        return above;

    bool created = false;
    qmo::TKernelHandle handle = OpenFolder(folder);
    if (!handle) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_SHARING_VIOLATION) return TProgramFolderResult::pfInUse;
        if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) return TProgramFolderResult::pfNotSecured;
        created = CreateProgramFolder(folder);
        if (!created && ::GetLastError() != ERROR_ALREADY_EXISTS) return TProgramFolderResult::pfNotCreated;
        handle = OpenFolder(folder);
        if (!handle)
            return ::GetLastError() == ERROR_SHARING_VIOLATION ? TProgramFolderResult::pfInUse
                                                               : TProgramFolderResult::pfNotCreated;
    }
    switch (WhatIsOpen(handle.Get(), folder)) {
    case TOpened::opFolder:
        break;
    case TOpened::opLink:
        return TProgramFolderResult::pfLink;
    case TOpened::opNotFolder:
        return TProgramFolderResult::pfNotCreated;
    }

    if (!created) {
        // Locked first, so that nothing new can be put in while it is emptied.
        if (!SecureOpenFolder(handle.Get(), installer)) return TProgramFolderResult::pfNotSecured;
        std::vector<std::wstring> setAside;
        if (!EmptyFolderByHandle(handle.Get(), folder, &setAside)) return TProgramFolderResult::pfNotEmptied;
        if (setAside.empty()) {
            const std::wstring aside = FreeNameBeside(folder);
            if (aside.empty() || !RenameOpenFile(handle.Get(), aside)) return TProgramFolderResult::pfInUse;
            if (!CreateProgramFolder(folder)) {
                // Somebody took the name in between; the old folder goes back, the install stops.
                const DWORD error = ::GetLastError();
                (void)RenameOpenFile(handle.Get(), folder);
                Trace(L"new folder: " + ErrorText(error));
                return TProgramFolderResult::pfNotCreated;
            }
            // Empty and held by us alone: gone when the handle closes.
            if (!DeleteOpenFile(handle.Get())) (void)DeleteFolderAtRestart(aside);
            handle = OpenFolder(folder);
            if (!handle) return TProgramFolderResult::pfNotCreated;
            if (WhatIsOpen(handle.Get(), folder) != TOpened::opFolder) return TProgramFolderResult::pfLink;
        } else if (!earlierInstallation) {
            return TProgramFolderResult::pfInUse;
        }
    }
    return ControlledByAdministrators(handle.Get(), installer) ? TProgramFolderResult::pfReady
                                                               : TProgramFolderResult::pfNotSecured;
}

} // namespace

TScopedPrivileges::TScopedPrivileges(std::initializer_list<const wchar_t*> names) {
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, FToken.Put())) return;
    std::vector<BYTE> wanted(sizeof(TOKEN_PRIVILEGES) + names.size() * sizeof(LUID_AND_ATTRIBUTES));
    auto* privileges = reinterpret_cast<TOKEN_PRIVILEGES*>(wanted.data());
    privileges->PrivilegeCount = 0;
    for (const wchar_t* name : names) {
        LUID_AND_ATTRIBUTES& entry = privileges->Privileges[privileges->PrivilegeCount];
        if (!::LookupPrivilegeValueW(nullptr, name, &entry.Luid)) return;
        entry.Attributes = SE_PRIVILEGE_ENABLED;
        ++privileges->PrivilegeCount;
    }
    FPrevious.assign(wanted.size(), 0);
    DWORD needed = 0;
    const BOOL adjusted = ::AdjustTokenPrivileges(FToken.Get(), FALSE, privileges, static_cast<DWORD>(FPrevious.size()),
                                                  reinterpret_cast<TOKEN_PRIVILEGES*>(FPrevious.data()), &needed);
    // Succeeds also when some are not held; it says so only through the last error.
    FEnabled = adjusted && ::GetLastError() == ERROR_SUCCESS;
    if (!adjusted) FPrevious.clear();
}

TScopedPrivileges::~TScopedPrivileges() {
    if (FPrevious.empty() || !FToken) return;
    auto* previous = reinterpret_cast<TOKEN_PRIVILEGES*>(FPrevious.data());
    if (previous->PrivilegeCount > 0) ::AdjustTokenPrivileges(FToken.Get(), FALSE, previous, 0, nullptr, nullptr);
}

bool OnlyAdministratorsControl(PSECURITY_DESCRIPTOR descriptor, PSID installer, TFolderRights rights) {
    if (!descriptor || !::IsValidSecurityDescriptor(descriptor)) return false;
    BOOL defaulted = FALSE;
    PSID owner = nullptr;
    if (!::GetSecurityDescriptorOwner(descriptor, &owner, &defaulted) || !IsAdministering(owner, installer))
        return false;
    BOOL present = FALSE;
    PACL dacl = nullptr;
    // No DACL at all lets everybody do everything.
    if (!::GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted) || !present || !dacl) return false;
    const ACCESS_MASK forbidden = rights == TFolderRights::frReplace ? kReplaceRights : kChangeRights;
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        ACE_HEADER* header = nullptr;
        if (!::GetAce(dacl, i, reinterpret_cast<void**>(&header))) return false;
        if (IsDenyEntry(header->AceType)) continue;
        if (rights == TFolderRights::frReplace && (header->AceFlags & INHERIT_ONLY_ACE)) continue;
        ACCESS_MASK mask = 0;
        PSID sid = nullptr;
        if (!AllowedRights(header, mask, sid)) return false;
        if ((mask & forbidden) && !IsAdministering(sid, installer)) return false;
    }
    return true;
}

std::vector<BYTE> InstallingAdministrator() {
    qmo::TKernelHandle token;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, token.Put())) return {};
    BYTE administrators[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof(administrators);
    BOOL member = FALSE;
    if (!::CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, administrators, &size) ||
        !::CheckTokenMembership(nullptr, administrators, &member) || !member)
        return {};
    DWORD needed = 0;
    ::GetTokenInformation(token.Get(), TokenUser, nullptr, 0, &needed);
    if (needed == 0) return {};
    std::vector<BYTE> user(needed);
    if (!::GetTokenInformation(token.Get(), TokenUser, user.data(), needed, &needed)) return {};
    PSID sid = reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid;
    const BYTE* start = static_cast<const BYTE*>(sid);
    return std::vector<BYTE>(start, start + ::GetLengthSid(sid));
}

bool IsUnsuitableProgramFolder(const std::wstring& path, const std::vector<std::wstring>& systemFolders) {
    const std::wstring folder = WithoutTrailingBackslashes(path);
    if (folder.size() < 4 || !std::iswalpha(folder[0]) || folder[1] != L':' || folder[2] != L'\\') return true;
    if (folder.find(L'/') != std::wstring::npos || folder.find(L"\\\\") != std::wstring::npos) return true;
    for (size_t start = 3; start <= folder.size();) {
        size_t end = folder.find(L'\\', start);
        if (end == std::wstring::npos) end = folder.size();
        const std::wstring part = folder.substr(start, end - start);
        // "." and "..", and names that Windows silently shortens ("a." is "a").
        if (part.empty() || part.back() == L'.' || part.back() == L' ') return true;
        start = end + 1;
    }
    const std::wstring lower = Lower(folder) + L'\\';
    for (const std::wstring& system : systemFolders) {
        if (system.empty()) continue;
        const std::wstring systemLower = Lower(WithoutTrailingBackslashes(system)) + L'\\';
        // The folder itself, or a folder above it.
        if (systemLower.rfind(lower, 0) == 0) return true;
    }
    return false;
}

std::vector<std::wstring> SystemFolders() {
    const KNOWNFOLDERID* ids[] = {&FOLDERID_Windows,
                                  &FOLDERID_System,
                                  &FOLDERID_ProgramFiles,
                                  &FOLDERID_ProgramFilesX86,
                                  &FOLDERID_ProgramFilesCommon,
                                  &FOLDERID_ProgramFilesCommonX86,
                                  &FOLDERID_ProgramData,
                                  &FOLDERID_UserProfiles,
                                  &FOLDERID_Profile,
                                  &FOLDERID_Public};
    std::vector<std::wstring> folders;
    for (const KNOWNFOLDERID* id : ids) {
        qmo::TCoTaskMem<wchar_t> path;
        if (SUCCEEDED(::SHGetKnownFolderPath(*id, 0, nullptr, path.Put())) && path.Get())
            folders.emplace_back(path.Get());
    }
    return folders;
}

TProgramFolderResult PrepareProgramFolder(const std::wstring& folder, bool earlierInstallation) {
    try {
        return Prepare(WithoutTrailingBackslashes(folder), earlierInstallation);
    } catch (const std::bad_alloc&) {
        TraceCaught();
        return TProgramFolderResult::pfNotSecured;
    }
}

} // namespace qmo
