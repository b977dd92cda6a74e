/*
 * Keeps one lazily built process state: the world SID, its localised account name, and file
 * security attributes whose DACL grants that SID FILE_ALL_ACCESS with inheritance. EveryoneName,
 * WorldSid and WorldFileSecurityAttributes each build it on first call. The other functions merge
 * an entry for the world account into an ACL or a self-relative descriptor, wrap SDDL in security
 * attributes, and check an existing object's owner against SYSTEM, Administrators and this
 * process's token, or its DACL against SDDL entry by entry.
 */
#include "sysutil/ObjectSecurity.h"

#include <sddl.h>

namespace qmo {

namespace {

struct TSecurityState {
    bool Initialised = false;
    BYTE Sid[SECURITY_MAX_SID_SIZE]{};
    bool HaveSid = false;
    std::wstring EveryoneName;
    TSecurityAttributes FileAttributes;
    bool HaveFileAttributes = false;
};

TSecurityState& State() {
    static TSecurityState state;
    return state;
}

} // namespace

void InitObjectSecurity() {
    TSecurityState& s = State();
    if (s.Initialised) return;
    // Set before building, so a failed part is not tried again; later calls see whatever was
    // built.
    s.Initialised = true;

    SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
    // One subauthority set to SECURITY_WORLD_RID makes the world SID S-1-1-0.
    s.HaveSid = ::InitializeSid(s.Sid, &world, 1) != FALSE;
    if (s.HaveSid) {
        *::GetSidSubAuthority(s.Sid, 0) = SECURITY_WORLD_RID;
        wchar_t name[256];
        wchar_t domain[256];
        DWORD nameLen = 256, domainLen = 256;
        SID_NAME_USE use;
        // On success nameLen is the name's length without the terminator. A name that does not fit
        // the 256 characters makes the lookup fail and leaves the name empty.
        if (::LookupAccountSidW(nullptr, s.Sid, name, &nameLen, domain, &domainLen, &use))
            s.EveryoneName.assign(name, nameLen);

        TSecurityAttributes& fa = s.FileAttributes;
        // 1024 bytes hold the ACL header and one entry with this one-subauthority SID.
        fa.FAcl.assign(1024, 0);
        PACL acl = reinterpret_cast<PACL>(fa.FAcl.data());
        // The chain stops at the first failing call. HaveFileAttributes then stays false and
        // WorldFileSecurityAttributes returns nullptr, even though the attributes below are
        // filled.
        s.HaveFileAttributes = ::InitializeAcl(acl, static_cast<DWORD>(fa.FAcl.size()), ACL_REVISION) &&
            ::AddAccessAllowedAceEx(acl, ACL_REVISION, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE, FILE_ALL_ACCESS,
                                    s.Sid) &&
            ::InitializeSecurityDescriptor(&fa.FDescriptor, SECURITY_DESCRIPTOR_REVISION) &&
            ::SetSecurityDescriptorDacl(&fa.FDescriptor, TRUE, acl, FALSE);
        fa.FAttributes.nLength = sizeof(SECURITY_ATTRIBUTES);
        fa.FAttributes.lpSecurityDescriptor = &fa.FDescriptor;
        fa.FAttributes.bInheritHandle = FALSE;
    }
}

const std::wstring& EveryoneName() {
    InitObjectSecurity();
    return State().EveryoneName;
}

PSID WorldSid() {
    InitObjectSecurity();
    // The pointer is into the static state and stays valid until the process ends.
    return State().HaveSid ? static_cast<PSID>(State().Sid) : nullptr;
}

SECURITY_ATTRIBUTES* WorldFileSecurityAttributes() {
    InitObjectSecurity();
    return State().HaveFileAttributes ? State().FileAttributes.Get() : nullptr;
}

qmo::TLocalAcl BuildEveryoneAcl(PACL oldAcl, DWORD accessMask, ACCESS_MODE mode, DWORD inheritance) {
    const std::wstring& trustee = EveryoneName();
    // Without a name there is nobody to grant to; the caller keeps what the object has.
    if (trustee.empty()) return {};
    EXPLICIT_ACCESSW access{};
    ::BuildExplicitAccessWithNameW(&access, const_cast<LPWSTR>(trustee.c_str()), accessMask, mode, inheritance);
    PACL result = nullptr;
    // oldAcl is left as it is; the merged ACL that SetEntriesInAclW allocates is handed to
    // TLocalAcl.
    if (::SetEntriesInAclW(1, &access, oldAcl, &result) != ERROR_SUCCESS) return {};
    return qmo::TLocalAcl(result);
}

TSecurityDescriptorBuffer AddEveryoneToDescriptor(PSECURITY_DESCRIPTOR descriptor, const std::wstring& trustee) {
    BOOL present = FALSE, defaulted = FALSE;
    PACL oldAcl = nullptr;
    if (!::GetSecurityDescriptorDacl(descriptor, &present, &oldAcl, &defaulted)) return {};

    PACL built = nullptr;
    if (!trustee.empty()) {
        EXPLICIT_ACCESSW access{};
        ::BuildExplicitAccessWithNameW(&access, const_cast<LPWSTR>(trustee.c_str()), GENERIC_ALL, GRANT_ACCESS,
                                       SUB_CONTAINERS_AND_OBJECTS_INHERIT);
        // With no DACL present the result holds only the new entry. An empty trustee leaves
        // `built` null, so the function returns empty.
        if (::SetEntriesInAclW(1, &access, present ? oldAcl : nullptr, &built) != ERROR_SUCCESS) built = nullptr;
    }
    const qmo::TLocalAcl newAcl(built);
    if (!newAcl) return {};

    // Absolute copy, sizes learnt from a first call.
    DWORD sdSize = 0, daclSize = 0, saclSize = 0, ownerSize = 0, groupSize = 0;
    ::MakeAbsoluteSD(descriptor, nullptr, &sdSize, nullptr, &daclSize, nullptr, &saclSize, nullptr, &ownerSize, nullptr,
                     &groupSize);
    // The first MakeAbsoluteSD call only reports sizes. The +1 gives every buffer a non-null
    // data() even when that part is absent and its size is 0.
    std::vector<BYTE> sd(sdSize ? sdSize : SECURITY_DESCRIPTOR_MIN_LENGTH), dacl(daclSize + 1), sacl(saclSize + 1),
        owner(ownerSize + 1), group(groupSize + 1);
    sdSize = static_cast<DWORD>(sd.size());
    if (!::MakeAbsoluteSD(descriptor, sd.data(), &sdSize, reinterpret_cast<PACL>(dacl.data()), &daclSize,
                          reinterpret_cast<PACL>(sacl.data()), &saclSize, owner.data(), &ownerSize, group.data(),
                          &groupSize))
        return {};
    // The absolute copy now points at newAcl and the local buffers, all of which stay in scope
    // until MakeSelfRelativeSD has copied them into one block.
    if (!::SetSecurityDescriptorDacl(sd.data(), TRUE, newAcl.Get(), defaulted)) return {};

    DWORD relSize = 0;
    ::MakeSelfRelativeSD(sd.data(), nullptr, &relSize);
    if (!relSize) return {};
    TSecurityDescriptorBuffer result(relSize);
    if (!::MakeSelfRelativeSD(sd.data(), result.data(), &relSize)) return {};
    return result;
}

TSecurityAttributesPtr SecurityAttributesFromSddl(const wchar_t* sddl) {
    auto sa = std::make_unique<TSecurityAttributes>();
    // The descriptor lives in FLocalDescriptor inside the same heap object that FAttributes points
    // into, so the returned pointer must outlive any use of the attributes.
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, sa->FLocalDescriptor.Put(),
                                                                nullptr))
        return nullptr;
    sa->FAttributes.nLength = sizeof(SECURITY_ATTRIBUTES);
    sa->FAttributes.lpSecurityDescriptor = sa->FLocalDescriptor.Get();
    sa->FAttributes.bInheritHandle = FALSE;
    return sa;
}

bool IsTrustedOwner(PSECURITY_DESCRIPTOR descriptor) {
    PSID owner = nullptr;
    BOOL defaulted = FALSE;
    if (!descriptor || !::GetSecurityDescriptorOwner(descriptor, &owner, &defaulted) || !owner || !::IsValidSid(owner))
        return false;
    // Administrators and SYSTEM are accepted without opening the token.
    if (::IsWellKnownSid(owner, WinBuiltinAdministratorsSid) || ::IsWellKnownSid(owner, WinLocalSystemSid)) return true;
    qmo::TKernelHandle token;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, token.Put())) return false;
    // The user, or the owner this process gives what it creates (the user, or Administrators when
    // elevated; under Wine 8 the user's primary group).
    alignas(TOKEN_USER) BYTE buffer[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
    DWORD size = 0;
    if (::GetTokenInformation(token.Get(), TokenUser, buffer, sizeof(buffer), &size) &&
        ::EqualSid(owner, reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid))
        return true;
    return ::GetTokenInformation(token.Get(), TokenOwner, buffer, sizeof(buffer), &size) &&
        ::EqualSid(owner, reinterpret_cast<TOKEN_OWNER*>(buffer)->Owner);
}

bool HasTrustedOwner(HANDLE object, SE_OBJECT_TYPE type) {
    qmo::TLocalSecurityDescriptor descriptor;
    // Only the owner is requested.
    if (::GetSecurityInfo(object, type, OWNER_SECURITY_INFORMATION, nullptr, nullptr, nullptr, nullptr,
                          descriptor.Put()) != ERROR_SUCCESS)
        return false;
    return IsTrustedOwner(descriptor.Get());
}

bool HasDaclOf(HANDLE object, SE_OBJECT_TYPE type, const wchar_t* sddl) {
    qmo::TLocalSecurityDescriptor actual, intended;
    PACL actualAcl = nullptr;
    // A null DACL, which grants everyone everything, never matches.
    if (::GetSecurityInfo(object, type, DACL_SECURITY_INFORMATION, nullptr, nullptr, &actualAcl, nullptr,
                          actual.Put()) != ERROR_SUCCESS ||
        !actualAcl)
        return false;
    BOOL present = FALSE, defaulted = FALSE;
    PACL intendedAcl = nullptr;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, intended.Put(), nullptr) ||
        !::GetSecurityDescriptorDacl(intended.Get(), &present, &intendedAcl, &defaulted) || !present || !intendedAcl)
        return false;
    if (actualAcl->AceCount != intendedAcl->AceCount) return false;
    for (DWORD i = 0; i < actualAcl->AceCount; ++i) {
        void* a = nullptr;
        void* b = nullptr;
        if (!::GetAce(actualAcl, i, &a) || !::GetAce(intendedAcl, i, &b)) return false;
        const auto* left = static_cast<const ACCESS_ALLOWED_ACE*>(a);
        const auto* right = static_cast<const ACCESS_ALLOWED_ACE*>(b);
        // Only plain allow entries are compared, so any other entry type gives false. Comparing
        // AceFlags also tells an inherited entry from an explicit one.
        if (left->Header.AceType != ACCESS_ALLOWED_ACE_TYPE || right->Header.AceType != ACCESS_ALLOWED_ACE_TYPE ||
            left->Header.AceFlags != right->Header.AceFlags || left->Mask != right->Mask ||
            !::EqualSid(const_cast<DWORD*>(&left->SidStart), const_cast<DWORD*>(&right->SidStart)))
            return false;
    }
    return true;
}

} // namespace qmo
