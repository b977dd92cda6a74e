/*
 * Builds security descriptors from SDDL text whose owner is this user, the administrators, the
 * system, another account or a broad group, and checks which owners IsTrustedOwner accepts. A null
 * descriptor and SDDL that fails to parse are refused too.
 */
#include "sysutil/ObjectSecurity.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sddl.h>

using namespace qmo;

using namespace sysutil_test;

namespace {

// Gets the user SID of the process token as text, or empty when the token cannot be opened or
// read. The buffer fits a TOKEN_USER plus the largest possible SID.
std::wstring CurrentUserSid() {
    qmo::TKernelHandle token;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, token.Put())) return {};
    // alignas lets the byte buffer be read as a TOKEN_USER.
    alignas(TOKEN_USER) BYTE buffer[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
    DWORD size = 0;
    if (!::GetTokenInformation(token.Get(), TokenUser, buffer, sizeof(buffer), &size)) return {};
    return SidText(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid);
}

// Only an owner that this user, the administrators or the system would be may be believed.
TEST(ObjectSecurityTest, TrustedOwners) {
    const std::wstring self = CurrentUserSid();
    ASSERT_FALSE(self.empty());
    struct TCase {
        std::wstring Sddl;
        bool Trusted;
    };
    const TCase cases[] = {
        {L"O:" + self + L"D:", true},
        {L"O:BAD:", true},
        {L"O:SYD:", true},
        {L"O:S-1-5-21-1004336348-1177238915-682003330-1013D:", false},
        {L"O:WDD:", false}, // everyone
        {L"O:IUD:", false}, // any interactive user
        {L"O:BUD:", false}, // any user
        {L"D:(A;;GA;;;WD)", false}, // no owner at all
    };
    for (const TCase& c : cases) {
        qmo::TLocalSecurityDescriptor descriptor;
        ASSERT_TRUE(::ConvertStringSecurityDescriptorToSecurityDescriptorW(c.Sddl.c_str(), SDDL_REVISION_1,
                                                                           descriptor.Put(), nullptr));
        // The SDDL is narrowed character by character only for the failure message; every case is
        // ASCII.
        EXPECT_EQ(c.Trusted, IsTrustedOwner(descriptor.Get())) << std::string(c.Sddl.begin(), c.Sddl.end());
    }
    EXPECT_FALSE(IsTrustedOwner(nullptr));
    EXPECT_FALSE(SecurityAttributesFromSddl(L"D:(nonsense)"));
}

} // namespace
