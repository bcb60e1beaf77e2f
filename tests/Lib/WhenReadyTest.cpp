/*
 * Checks whenReady, which passes a future's outcome to handlers tied to a receiver object. A value
 * reaches the result handler on the application's main thread. A thrown exception or a
 * cancellation reaches the failure handler. Neither handler runs once the receiver is gone.
 */
#include "Lib/SerialExecutor.h"
#include "Lib/WhenReady.h"
#include "support/TestSupport.h"

#include <QPromise>
#include <QWidget>

#include <memory>
#include <stdexcept>

#include <gtest/gtest.h>

TEST(WhenReadyTest, DeliversResultsOnTheMainThreadWhileTheReceiverLives)
{
    SerialExecutor executor("test");
    QWidget receiver;
    int result = 0;
    bool onMain = false;
    whenReady(executor.run([] { return 42; }), &receiver, [&](int value) {
        result = value;
        onMain = QThread::currentThread() == qApp->thread();
    });
    // Delivery happens later through the event loop, so the test polls instead of checking right
    // after whenReady returns; 0 works as the "not yet" marker because the result is 42.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return result != 0; }));
    EXPECT_EQ(result, 42);
    EXPECT_TRUE(onMain);
}

TEST(WhenReadyTest, AReceiverDestroyedWhileWaitingGetsNothing)
{
    QPromise<int> promise;
    bool called = false;
    bool failed = false;
    {
        auto receiver = std::make_unique<QWidget>();
        // The receiver dies at the closing brace, before the promise has produced anything.
        whenReady(promise.future(), receiver.get(), [&](int) { called = true; }, [&] { failed = true; });
    }
    promise.start();
    promise.addResult(1);
    promise.finish();
    // Two rounds of event processing give any queued delivery the chance to run before the checks.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_FALSE(called);
    EXPECT_FALSE(failed);
}

TEST(WhenReadyTest, FailedAndCancelledFuturesReachTheFailureHandler)
{
    SerialExecutor executor("test");
    QWidget receiver;
    int failures = 0;
    whenReady(executor.run([]() -> int { throw std::runtime_error("boom"); }), &receiver,
              [](int) { FAIL(); }, [&] { ++failures; });
    QPromise<int> cancelled;
    cancelled.start();
    whenReady(cancelled.future(), &receiver, [](int) { FAIL(); }, [&] { ++failures; });
    // The future shares its state with the promise, so cancelling it makes this future end
    // cancelled, not with a value.
    cancelled.future().cancel();
    cancelled.finish();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return failures == 2; }));
}
