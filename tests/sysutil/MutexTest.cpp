#include "sysutil/Mutex.h"

#include "sysutil/Event.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

using namespace qmo;

using namespace sysutil_test;

namespace {

TEST(MutexTest, OwnedByAnotherProcessThenAbandoned) {
    const std::wstring name = UniqueName(L"mutex");
    const std::wstring readyName = UniqueName(L"ready");
    const std::wstring goName = UniqueName(L"go");
    // Holding a handle keeps the mutex alive after the owner has gone, so the abandonment is seen.
    TMutex mutex(name);
    ASSERT_TRUE(mutex.Handle());
    EXPECT_FALSE(mutex.Owned());
    TEvent ready(readyName);
    TEvent go(goName);

    qmo::TKernelHandle child = StartChild({L"mutex", name, readyName, goName});
    ASSERT_TRUE(child.IsValid());
    ASSERT_TRUE(ready.Wait(20000));

    EXPECT_FALSE(mutex.Acquire(0));
    EXPECT_FALSE(mutex.Owned());

    go.Signal();
    ASSERT_EQ(0u, WaitForExit(child));
    EXPECT_TRUE(mutex.Acquire(0));
    EXPECT_TRUE(mutex.Owned());
}

TEST(MutexTest, ReleaseLetsAnotherWrapperAcquire) {
    const std::wstring name = UniqueName(L"mutex");
    TMutex keepAlive(name); // keeps the object alive when `first` goes
    auto first = std::make_unique<TMutex>(name);
    ASSERT_TRUE(first->Acquire(0));

    // Waits on another thread: the same thread would simply acquire it recursively.
    auto tryOnOtherThread = [&name] {
        bool acquired = false;
        std::thread([&] {
            TMutex second(name);
            acquired = second.Acquire(0);
        }).join();
        return acquired;
    };
    EXPECT_FALSE(tryOnOtherThread());
    first->Release();
    EXPECT_FALSE(first->Owned());
    EXPECT_TRUE(tryOnOtherThread());

    // The destructor of an owning wrapper releases as well.
    ASSERT_TRUE(first->Acquire(0));
    first.reset();
    EXPECT_TRUE(tryOnOtherThread());
}

// A lock in the global namespace is reached from every session by every user: only Administrators
// and SYSTEM may open one made here. One in the session namespace keeps its creator's default
// security, which has no entry for the world group; neither gets the old world entry.
TEST(MutexTest, GlobalMutexIsForAdministratorsAndSystemOnly) {
    const std::wstring global = L"Global\\" + UniqueName(L"mutex");
    TMutex mutex(global);
    ASSERT_TRUE(mutex.Handle());
    const qmo::TKernelHandle reader(::OpenMutexW(READ_CONTROL, FALSE, global.c_str()));
    ASSERT_TRUE(reader);
    const std::vector<TAce> expected = {
        {ACCESS_ALLOWED_ACE_TYPE, 0, MUTEX_ALL_ACCESS, L"S-1-5-18"},
        {ACCESS_ALLOWED_ACE_TYPE, 0, MUTEX_ALL_ACCESS, L"S-1-5-32-544"},
    };
    EXPECT_EQ(expected, DaclEntries(reader.Get(), SE_KERNEL_OBJECT));
    EXPECT_TRUE(mutex.Acquire(0));

    const std::wstring local = UniqueName(L"mutex");
    TMutex session(local);
    ASSERT_TRUE(session.Handle());
    const qmo::TKernelHandle localReader(::OpenMutexW(READ_CONTROL, FALSE, local.c_str()));
    ASSERT_TRUE(localReader);
    for (const TAce& ace : DaclEntries(localReader.Get(), SE_KERNEL_OBJECT)) EXPECT_NE(L"S-1-1-0", ace.Sid);
}

} // namespace
