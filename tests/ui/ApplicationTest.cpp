#include "ui/Application.h"
#include "ui/Thread.h"
#include "ui/Timer.h"
#include "ui/UIDispatcher.h"

#include <gtest/gtest.h>

#include "TestForm.h"
#include "UITestUtil.h"
#include "UniqueHandle.h"

#include <atomic>
#include <functional>

using namespace qmo;

namespace {

::testing::Environment* const gEnvironment = ::testing::AddGlobalTestEnvironment(new uitest::TWindowTestEnvironment);

class ApplicationTest : public ::testing::Test {
protected:
    void TearDown() override { Application.Shutdown(); }
};

TEST_F(ApplicationTest, HiddenWindowIsTopLevelWithoutTaskbarButton) {
    HWND wnd = Application.Handle();
    ASSERT_TRUE(::IsWindow(wnd));
    EXPECT_FALSE(::IsWindowVisible(wnd));
    EXPECT_EQ(nullptr, ::GetParent(wnd));
    EXPECT_EQ(nullptr, ::GetWindow(wnd, GW_OWNER));
    EXPECT_TRUE(::GetWindowLongPtrW(wnd, GWL_EXSTYLE) & WS_EX_TOOLWINDOW);
}

TEST_F(ApplicationTest, MainWindowHookSeesEndOfSessionQuery) {
    int seen = 0;
    auto id = Application.HookMainWindow([&](UINT msg, WPARAM, LPARAM lParam, LRESULT& result) {
        if (msg != WM_QUERYENDSESSION) return false;
        ++seen;
        result = 7;
        return true;
    });
    EXPECT_EQ(7, ::SendMessageW(Application.Handle(), WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF));
    EXPECT_EQ(1, seen);
    EXPECT_EQ(0, ::SendMessageW(Application.Handle(), WM_USER, 0, 0)); // not handled: passed on
    EXPECT_EQ(1, seen);

    Application.UnhookMainWindow(id);
    EXPECT_EQ(TRUE, ::SendMessageW(Application.Handle(), WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF));
    EXPECT_EQ(1, seen);
}

TEST_F(ApplicationTest, RunEndsOnTerminateFromATimerOrAnotherThread) {
    TTimer timer;
    timer.SetInterval(10);
    timer.OnTimer = [] { Application.Terminate(); };
    Application.Run();
    EXPECT_TRUE(Application.Terminated());
    timer.SetEnabled(false);
    Application.Shutdown();
    EXPECT_FALSE(Application.Terminated());

    struct TTerminator final : TThread {
        void Execute() override { Application.Terminate(); }
    };
    Application.Initialize();
    auto terminator = TThread::StartNew<TTerminator>();
    Application.Run();
    EXPECT_TRUE(Application.Terminated());
    EXPECT_EQ(WAIT_OBJECT_0, terminator->WaitFor(10000));
}

// A watched event is seen at once, even while the queue never empties (every message posts the
// next), and only once; the loop keeps dispatching the messages meanwhile.
TEST_F(ApplicationTest, RunCallsAWatchedHandleOnceEvenWithABusyQueue) {
    qmo::TKernelHandle event(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    int calls = 0, messages = 0, messagesAtCall = 0;
    Application.OnMessage = [&](MSG& msg) {
        if (msg.message != WM_APP + 31) return false;
        if (++messages == 50) ::SetEvent(event.Get());
        // Until the watch is called: the quit message comes only once the queue has room.
        if (calls == 0) ::PostMessageW(Application.Handle(), WM_APP + 31, 0, 0);
        return true;
    };
    Application.WatchHandle(event.Get(), [&] {
        ++calls;
        messagesAtCall = messages;
        Application.Terminate();
    });
    ::PostMessageW(Application.Handle(), WM_APP + 31, 0, 0);
    Application.Run();
    Application.OnMessage = nullptr;
    EXPECT_EQ(1, calls);
    EXPECT_GE(messagesAtCall, 50);
    EXPECT_LT(messagesAtCall, 50 + 32);

    // Unwatched, it is not called again though it stays signalled.
    Application.Shutdown();
    Application.Initialize();
    Application.WatchHandle(event.Get(), [&] { ++calls; });
    Application.UnwatchHandle(event.Get());
    Application.ProcessMessages();
    EXPECT_EQ(1, calls);
    Application.WatchHandle(event.Get(), [&] { ++calls; });
    Application.ProcessMessages();
    Application.ProcessMessages();
    EXPECT_EQ(2, calls);
}

// Nor does a handle signalled again at once after every call (a folder watch while a program
// copies many files) keep the queue waiting: a posted message is taken after the first call.
TEST_F(ApplicationTest, RunDispatchesMessagesWhileAWatchedHandleFiresWithoutPause) {
    qmo::TKernelHandle event(::CreateEventW(nullptr, TRUE, TRUE, nullptr));
    int calls = 0, callsAtMessage = -1;
    std::function<void()> again = [&] {
        // A bound, so that a loop that hides the queue ends the test instead of hanging it.
        if (++calls < 1000) Application.WatchHandle(event.Get(), again);
        else Application.Terminate();
    };
    Application.WatchHandle(event.Get(), again);
    Application.OnMessage = [&](MSG& msg) {
        if (msg.message != WM_APP + 32) return false;
        callsAtMessage = calls;
        Application.Terminate();
        return true;
    };
    ::PostMessageW(Application.Handle(), WM_APP + 32, 0, 0);
    Application.Run();
    Application.OnMessage = nullptr;
    EXPECT_EQ(1, callsAtMessage);
}

TEST_F(ApplicationTest, ProcessMessagesHandlesWhatIsQueuedAndReturns) {
    int handled = 0;
    Application.OnMessage = [&](MSG& msg) {
        if (msg.message != WM_APP + 30) return false;
        ++handled;
        return true;
    };
    for (int i = 0; i < 3; ++i) ::PostMessageW(Application.Handle(), WM_APP + 30, 0, 0);
    Application.ProcessMessages();
    Application.OnMessage = nullptr;
    EXPECT_EQ(3, handled);
    EXPECT_FALSE(Application.Terminated());
}

TEST_F(ApplicationTest, ShutdownFreesFormsNewestFirstThenStopsThreadsAndDispatcher) {
    std::vector<std::wstring> destroyed;
    auto* main = Application.CreateForm<uitest::TTestForm>(L"TQuilmoMainForm", L"Main");
    auto* other = Application.CreateForm<uitest::TTestForm>(L"TQuilmoOtherForm", L"Other");
    main->OnDestroy = [&] { destroyed.push_back(main->Caption()); };
    other->OnDestroy = [&] { destroyed.push_back(other->Caption()); };
    EXPECT_EQ(main, Application.MainForm());
    EXPECT_EQ(nullptr, ::GetWindow(main->Handle(), GW_OWNER));
    EXPECT_TRUE(::GetWindowLongPtrW(main->Handle(), GWL_EXSTYLE) & WS_EX_APPWINDOW);
    EXPECT_EQ(main->Handle(), ::GetWindow(other->Handle(), GW_OWNER));

    // A worker left running and blocked in a hand-over that the loop never served.
    struct TStubborn final : TThread {
        std::atomic<int> Result{-1};
        void Execute() override {
            Result = Synchronize([] {}) ? 1 : 0;
        }
    };
    auto stubborn = TThread::StartNew<TStubborn>();
    ASSERT_NE(nullptr, TUIDispatcher::Current());
    ASSERT_EQ(WAIT_OBJECT_0, ::WaitForSingleObject(TUIDispatcher::Current()->WorkEvent(), 10000));

    Application.Shutdown();
    EXPECT_EQ((std::vector<std::wstring>{L"Other", L"Main"}), destroyed);
    EXPECT_EQ(nullptr, Application.MainForm());
    EXPECT_EQ(nullptr, TUIDispatcher::Current());
    EXPECT_TRUE(stubborn->Finished());
    EXPECT_EQ(0, stubborn->Result);
}

} // namespace
