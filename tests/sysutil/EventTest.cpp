#include "sysutil/Event.h"

#include "sysutil/ObjectSecurity.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sddl.h>

using namespace qmo;

using namespace sysutil_test;

namespace {

bool EventExists(const std::wstring& name) {
    qmo::TKernelHandle handle(::OpenEventW(SYNCHRONIZE, FALSE, name.c_str()));
    return handle.IsValid();
}

TEST(EventTest, SignalFromAnotherProcessIsSeenByZeroWait) {
    const std::wstring name = UniqueName(L"event");
    TEvent event(name);
    ASSERT_TRUE(event.Handle());
    EXPECT_EQ(name, event.Name());
    EXPECT_FALSE(event.Wait(0));

    qmo::TKernelHandle child = StartChild({L"signal", name});
    ASSERT_TRUE(child.IsValid());
    EXPECT_EQ(0u, WaitForExit(child));
    EXPECT_TRUE(event.Wait(0));
    // Manual reset: it stays signalled.
    EXPECT_TRUE(event.Wait(0));
}

TEST(EventTest, SecondWrapperOpensTheSameObject) {
    const std::wstring name = UniqueName(L"event");
    TEvent first(name);
    TEvent second(name);
    ASSERT_TRUE(first.Handle());
    ASSERT_TRUE(second.Handle());
    EXPECT_NE(first.Handle(), second.Handle());
    EXPECT_FALSE(second.Wait(0));
    EXPECT_TRUE(first.Signal());
    EXPECT_TRUE(second.Wait(0));
}

TEST(EventTest, GlobalEventLivesInTheGlobalNamespace) {
    const std::wstring name = UniqueName(L"global");
    TGlobalEvent event(name);
    ASSERT_TRUE(event.Handle());
    EXPECT_EQ(L"Global\\" + name, event.Name());

    SetGlobalEvent(name);
    EXPECT_TRUE(event.Wait(0));
}

TEST(EventTest, SetGlobalEventWithoutHolderLeavesNothingBehind) {
    const std::wstring name = UniqueName(L"global");
    ASSERT_FALSE(EventExists(L"Global\\" + name));
    SetGlobalEvent(name);
    EXPECT_FALSE(EventExists(L"Global\\" + name));
    EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), ::GetLastError());
}

TEST(EventTest, SetNamedEventSignalsAHeldEventAndIgnoresEmptyName) {
    const std::wstring name = UniqueName(L"named");
    TEvent held(name);
    SetNamedEvent(L"");
    EXPECT_FALSE(held.Wait(0));
    SetNamedEvent(name);
    EXPECT_TRUE(held.Wait(0));
}

// Everybody may wait on an event made here; only Administrators and interactive users may signal
// or reset it; nobody may change its security. (Wine stores and returns kernel-object DACLs, but
// drops integrity labels, so the absence of the low label is not seen here.)
TEST(EventTest, MadeWithWaitForTheWorldAndSignalForAdministratorsAndInteractiveUsers) {
    const std::wstring name = UniqueName(L"global");
    TGlobalEvent event(name);
    ASSERT_TRUE(event.Handle());
    EXPECT_TRUE(event.Trusted());
    const std::vector<TAce> expected = {
        {ACCESS_ALLOWED_ACE_TYPE, 0, SYNCHRONIZE | READ_CONTROL, L"S-1-1-0"},
        {ACCESS_ALLOWED_ACE_TYPE, 0, SYNCHRONIZE | EVENT_MODIFY_STATE, L"S-1-5-32-544"},
        {ACCESS_ALLOWED_ACE_TYPE, 0, SYNCHRONIZE | EVENT_MODIFY_STATE, L"S-1-5-4"},
    };
    EXPECT_EQ(expected, DaclEntries(event.Handle(), SE_KERNEL_OBJECT));
}

// Each user of the event asks for what it does: a stopper can signal but not wait, a waiter can
// wait but not signal.
TEST(EventTest, HandlesCarryOnlyTheRightsAskedFor) {
    const std::wstring name = UniqueName(L"named");
    TEvent waiter(name, SYNCHRONIZE);
    ASSERT_TRUE(waiter.Handle());
    EXPECT_FALSE(waiter.Signal());
    EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), ::GetLastError());
    TEvent signaller(name, EVENT_MODIFY_STATE);
    ASSERT_TRUE(signaller.Handle());
    EXPECT_TRUE(signaller.Trusted()); // ours, found existing
    EXPECT_TRUE(signaller.Signal());
    EXPECT_EQ(WAIT_FAILED, ::WaitForSingleObject(signaller.Handle(), 0));
    EXPECT_TRUE(waiter.Wait(0));
    EXPECT_TRUE(signaller.Reset());
    EXPECT_FALSE(waiter.Wait(0));
}

// Whoever makes a name first owns the object: an event made by another user is opened, but not
// believed, unless it carries exactly the program's own DACL: then another user's resident made it,
// and its signal is meant for every user's resident.
TEST(EventTest, EventOfAnotherOwnerIsNotTrusted) {
    struct TCase {
        const char* Name;
        const wchar_t* Sddl;
        bool Trusted;
    };
    const TCase cases[] = {
        {"another user", L"O:S-1-5-21-1004336348-1177238915-682003330-1013D:(A;;0x1f0003;;;WD)", false},
        {"everyone", L"O:WDD:(A;;0x1f0003;;;WD)", false},
        {"administrators", L"O:BAD:(A;;0x1f0003;;;WD)", true},
        {"system", L"O:SYD:(A;;0x1f0003;;;WD)", true},
        {"another user's resident",
         L"O:S-1-5-21-1004336348-1177238915-682003330-1013D:(A;;0x120000;;;WD)(A;;0x100002;;;BA)(A;;0x100002;;;IU)",
         true},
        {"another user, one entry more",
         L"O:S-1-5-21-1004336348-1177238915-682003330-1013D:(A;;0x120000;;;WD)(A;;0x100002;;;BA)(A;;0x100002;;;IU)"
         L"(A;;0x100002;;;WD)",
         false},
        {"another user, entries reordered",
         L"O:S-1-5-21-1004336348-1177238915-682003330-1013D:(A;;0x100002;;;BA)(A;;0x120000;;;WD)(A;;0x100002;;;IU)",
         false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::wstring name = L"Global\\" + UniqueName(L"squat");
        TSecurityAttributesPtr attributes = SecurityAttributesFromSddl(c.Sddl);
        ASSERT_TRUE(attributes);
        const qmo::TKernelHandle squat(::CreateEventW(attributes->Get(), TRUE, TRUE, name.c_str()));
        ASSERT_TRUE(squat) << "Wine took no object of this owner: " << ::GetLastError();
        TEvent event(name, SYNCHRONIZE);
        ASSERT_TRUE(event.Handle());
        EXPECT_EQ(c.Trusted, event.Trusted());
    }
}

} // namespace
