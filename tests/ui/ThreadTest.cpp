/*
 * Checks TThread together with TUIDispatcher: Synchronize queues a callable for the user-interface
 * thread, and TThread::WaitFor or UIWaitFor on that thread runs it. The fixture makes a new
 * dispatcher on the test thread for each test, so the test thread acts as the user-interface
 * thread. The tests cover termination and dispatcher destruction cancelling queued hand-overs, a
 * started hand-over finishing anyway, and exceptions from Execute or from a hand-over.
 * TCountingWindow shows which kinds of message a wait dispatches.
 */
#include "ui/Thread.h"
#include "ui/UIDispatcher.h"
#include "ui/WindowBase.h"
#include "UITestUtil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>

using namespace qmo;

namespace {

const UINT WM_TEST_SENT = WM_APP + 10;
const UINT WM_TEST_POSTED = WM_APP + 11;

// A hidden window of the user-interface thread that counts what reaches it.
class TCountingWindow final : public TWindowBase {
public:
    // The result of CreateHandle is ignored; the tests use Handle() directly.
    TCountingWindow() : TWindowBase(L"TQuilmoCountingWindow") { (void)CreateHandle(); }
    std::atomic<int> Sent{0};
    std::atomic<int> Posted{0};

protected:
    LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
        if (msg == WM_TEST_SENT) {
            ++Sent;
            // The sender thread gets 42 back as the result of SendMessageW.
            return 42;
        }
        if (msg == WM_TEST_POSTED) {
            ++Posted;
            return 0;
        }
        return TWindowBase::WndProc(msg, wParam, lParam);
    }
};

class TLambdaThread final : public TThread {
public:
    explicit TLambdaThread(std::function<void(TLambdaThread&)> body) : FBody(std::move(body)) {}
    // Terminate and then WaitFor, so a thread is never still running its body after the test's
    // captured locals are gone.
    ~TLambdaThread() override {
        Terminate();
        WaitFor();
    }
    using TThread::Synchronize;

protected:
    void Execute() override { FBody(*this); }

private:
    std::function<void(TLambdaThread&)> FBody;
};

// The event is manual-reset and starts unsignalled, so once it is set it stays set for every
// waiter.
qmo::TKernelHandle NewEvent() { return qmo::TKernelHandle(::CreateEventW(nullptr, TRUE, FALSE, nullptr)); }

class ThreadTest : public ::testing::Test {
protected:
    // The dispatcher is made on the test thread, which makes that thread the one IsUIThread
    // reports.
    void SetUp() override { FDispatcher = std::make_unique<TUIDispatcher>(); }
    void TearDown() override { FDispatcher.reset(); }
    // Returns once a worker has queued a hand-over (without running it).
    void WaitUntilQueued() { ASSERT_EQ(WAIT_OBJECT_0, ::WaitForSingleObject(FDispatcher->WorkEvent(), 10000)); }
    std::unique_ptr<TUIDispatcher> FDispatcher;
};

// The user-interface thread waits for a worker that is inside a hand-over, while another worker
// sends a message to a window of the user-interface thread; the first worker ends only after
// the send has returned. A plain wait would hang all three threads.
TEST_F(ThreadTest, WaitForServesHandOversAndSentMessagesButNotPostedOnes) {
    TCountingWindow window;
    qmo::TKernelHandle sendDone = NewEvent();
    std::atomic<bool> ranOnUIThread{false};
    std::atomic<bool> synchronized{false};
    std::atomic<LRESULT> sendResult{0};

    // Blocks in Synchronize until the test thread, inside WaitFor, runs the callable. It then
    // posts, and waits for the sender so that it outlives the send.
    auto handOver = std::make_unique<TLambdaThread>([&](TLambdaThread& self) {
        synchronized = self.Synchronize([&] { ranOnUIThread = TUIDispatcher::IsUIThread(); });
        ::PostMessageW(window.Handle(), WM_TEST_POSTED, 0, 0);
        ::WaitForSingleObject(sendDone.Get(), 10000);
    });
    auto sender = std::make_unique<TLambdaThread>([&](TLambdaThread&) {
        // Blocks until the test thread, still inside handOver->WaitFor, handles the sent message.
        // sendDone is set only after that, which releases handOver.
        sendResult = ::SendMessageW(window.Handle(), WM_TEST_SENT, 0, 0);
        ::SetEvent(sendDone.Get());
    });
    handOver->Start();
    sender->Start();

    EXPECT_EQ(WAIT_OBJECT_0, handOver->WaitFor(10000));
    EXPECT_EQ(WAIT_OBJECT_0, sender->WaitFor(10000));
    EXPECT_TRUE(synchronized);
    EXPECT_TRUE(ranOnUIThread);
    EXPECT_EQ(42, sendResult);
    EXPECT_EQ(1, window.Sent);
    // The wait serves only hand-overs and sent messages, so the posted message is still queued.
    EXPECT_EQ(0, window.Posted) << "a posted message was dispatched inside the wait";

    // A plain pump then delivers it.
    EXPECT_TRUE(uitest::PumpUntil([&] { return window.Posted == 1; }));
}

TEST_F(ThreadTest, TerminatedThreadGivesUpItsHandOver) {
    struct Case {
        const char* name;
        bool terminateBeforeStart;
    };
    for (const Case& c : {Case{"terminated before start", true}, Case{"terminated while queued", false}}) {
        std::atomic<bool> ran{false};
        std::atomic<int> result{-1};
        auto thread = std::make_unique<TLambdaThread>(
            [&](TLambdaThread& self) { result = self.Synchronize([&] { ran = true; }) ? 1 : 0; });
        if (c.terminateBeforeStart) {
            // Terminated before it starts, the worker's Synchronize must return false without
            // queueing anything.
            thread->Terminate();
            thread->Start();
        } else {
            thread->Start();
            // The work event being signalled shows that the hand-over is queued. Terminate then
            // has to withdraw it.
            WaitUntilQueued();
            thread->Terminate();
        }
        EXPECT_EQ(WAIT_OBJECT_0, thread->WaitFor(10000)) << c.name;
        // Run after the worker has ended, this proves no cancelled entry is left to run.
        FDispatcher->RunPending();
        EXPECT_EQ(0, result) << c.name;
        EXPECT_FALSE(ran) << c.name;
        EXPECT_EQ(0u, FDispatcher->PendingCount()) << c.name;
    }
}

TEST_F(ThreadTest, HandOverThatHasStartedFinishesDespiteTerminate) {
    std::atomic<bool> finished{false};
    std::atomic<int> result{-1};
    // Set before Start, so the body can terminate its own thread from inside the hand-over.
    TLambdaThread* raw = nullptr;
    auto thread = std::make_unique<TLambdaThread>([&](TLambdaThread& self) {
        result = self.Synchronize([&] {
            raw->Terminate();
            finished = true;
        })
            ? 1
            : 0;
    });
    raw = thread.get();
    thread->Start();
    EXPECT_EQ(WAIT_OBJECT_0, thread->WaitFor(10000));
    EXPECT_TRUE(finished);
    // The hand-over had started before Terminate, so Synchronize still reports success.
    EXPECT_EQ(1, result);
}

TEST_F(ThreadTest, DestroyedDispatcherCancelsWhatIsQueued) {
    std::atomic<bool> ran{false};
    std::atomic<int> result{-1};
    auto thread = std::make_unique<TLambdaThread>(
        [&](TLambdaThread& self) { result = self.Synchronize([&] { ran = true; }) ? 1 : 0; });
    thread->Start();
    WaitUntilQueued();
    // The hand-over is still queued when the dispatcher is destroyed, and it must be cancelled
    // there.
    FDispatcher.reset();
    EXPECT_EQ(WAIT_OBJECT_0, thread->WaitFor(10000));
    EXPECT_EQ(0, result);
    EXPECT_FALSE(ran);

    // Without a dispatcher a hand-over returns at once.
    auto late = std::make_unique<TLambdaThread>(
        [&](TLambdaThread& self) { result = self.Synchronize([&] { ran = true; }) ? 1 : 0; });
    late->Start();
    EXPECT_EQ(WAIT_OBJECT_0, late->WaitFor(10000));
    EXPECT_EQ(0, result);
    EXPECT_FALSE(ran);
}

TEST_F(ThreadTest, ExceptionsStayInsideTheThread) {
    // The exception escapes Execute; WaitFor still returns and FatalException holds it.
    auto failing = std::make_unique<TLambdaThread>([](TLambdaThread&) { throw std::runtime_error("worker failed"); });
    failing->Start();
    ASSERT_EQ(WAIT_OBJECT_0, failing->WaitFor(10000));
    ASSERT_TRUE(failing->FatalException());
    try {
        std::rethrow_exception(failing->FatalException());
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ("worker failed", e.what());
    }

    // One thrown by the hand-over on the user-interface thread comes back to the worker.
    std::string caught;
    auto handOver = std::make_unique<TLambdaThread>([&](TLambdaThread& self) {
        try {
            (void)self.Synchronize([] { throw std::runtime_error("ui failed"); });
        } catch (const std::runtime_error& e) {
            caught = e.what();
        }
    });
    handOver->Start();
    ASSERT_EQ(WAIT_OBJECT_0, handOver->WaitFor(10000));
    EXPECT_EQ("ui failed", caught);
    // The body caught it, so nothing fatal is recorded.
    EXPECT_FALSE(handOver->FatalException());
}

TEST_F(ThreadTest, UIThreadRunsHandOverDirectlyAndUnstartedThreadIsFreed) {
    bool ran = false;
    // On the user-interface thread, Invoke runs the callable at once instead of queueing it.
    EXPECT_TRUE(TUIDispatcher::Invoke([&] { ran = true; }, nullptr));
    EXPECT_TRUE(ran);

    auto idle = std::make_unique<TLambdaThread>([&](TLambdaThread&) { ran = false; });
    // A thread that was never started counts as finished, so WaitFor(0) succeeds.
    EXPECT_EQ(WAIT_OBJECT_0, idle->WaitFor(0));
    idle.reset();
    EXPECT_TRUE(ran) << "a thread that was never started must not run its body";

    qmo::TKernelHandle never = NewEvent();
    // UIWaitFor returns WAIT_TIMEOUT once 20 ms pass on an event that never gets signalled.
    EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), UIWaitFor(never.Get(), 20));
}

} // namespace
