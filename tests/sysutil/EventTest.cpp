#include "sysutil/Event.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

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

} // namespace
