// Security descriptors for what several users or processes must share or must be able to check:
// the world group's (S-1-1-0) entries that the installer's files and keys carry, descriptors made
// from SDDL for the named kernel objects, and the checks of an object that someone else may have
// created first (its owner, its DACL).
//
// The shared state (world SID, its localised account name, the world-accessible file attributes)
// is built once on first use and lives until process end. Nothing here throws.
#pragma once

#include "UniqueHandle.h"

#include <windows.h>
#include <aclapi.h>

#include <memory>
#include <string>
#include <vector>

namespace qmo {

// A self-relative security descriptor in its own buffer; empty means none.
using TSecurityDescriptorBuffer = std::vector<BYTE>;

// Security attributes with the descriptor and ACL they point at, freed together.
class TSecurityAttributes {
public:
    SECURITY_ATTRIBUTES* Get() { return &FAttributes; }
    SECURITY_ATTRIBUTES FAttributes{};
    SECURITY_DESCRIPTOR FDescriptor{};
    std::vector<BYTE> FAcl; // owned when built here (world-accessible file attributes)
    qmo::TLocalAcl FLocalAcl; // owned when built by SetEntriesInAcl
    qmo::TLocalSecurityDescriptor FLocalDescriptor; // owned when built from SDDL (FDescriptor unused)
};
using TSecurityAttributesPtr = std::unique_ptr<TSecurityAttributes>;

// Builds the shared state once; later calls do nothing.
void InitObjectSecurity();

// "Everyone" on English systems; empty when the lookup failed.
const std::wstring& EveryoneName();
PSID WorldSid();

// One DACL entry for the world SID with FILE_ALL_ACCESS, inherited by files and folders.
// Nullptr when the state could not be built.
SECURITY_ATTRIBUTES* WorldFileSecurityAttributes();

// One explicit-access entry for EveryoneName merged into oldAcl (or a new ACL when none).
// Empty on failure.
[[nodiscard]] qmo::TLocalAcl BuildEveryoneAcl(PACL oldAcl, DWORD accessMask, ACCESS_MODE mode, DWORD inheritance);

// A new self-relative descriptor whose DACL also grants GENERIC_ALL to `trustee`; empty on failure.
[[nodiscard]] TSecurityDescriptorBuffer AddEveryoneToDescriptor(PSECURITY_DESCRIPTOR descriptor,
                                                                const std::wstring& trustee);

// Security attributes whose descriptor is the SDDL text; nullptr when the text does not parse.
[[nodiscard]] TSecurityAttributesPtr SecurityAttributesFromSddl(const wchar_t* sddl);

// Whether a named object that already existed may be believed: its owner is this process's user
// (or the default owner of what this process creates), Administrators or SYSTEM. Anybody can
// create a name first (squat it) with a DACL of their own, so an object owned by another user, or
// without an owner, is not to be acted on.
[[nodiscard]] bool IsTrustedOwner(PSECURITY_DESCRIPTOR descriptor);
// The same for the object behind a handle, which needs READ_CONTROL; false when the owner cannot
// be read.
[[nodiscard]] bool HasTrustedOwner(HANDLE object, SE_OBJECT_TYPE type);

// Whether the object's DACL is exactly the one `sddl` gives: the same entries (type, flags, rights,
// account) in the same order. Needs READ_CONTROL; false when the DACL cannot be read.
[[nodiscard]] bool HasDaclOf(HANDLE object, SE_OBJECT_TYPE type, const wchar_t* sddl);

} // namespace qmo
