#include "Lib/SerialExecutor.h"
#include "support/TestSupport.h"

#include <QObject>

#include <atomic>
#include <stdexcept>

#include <gtest/gtest.h>

TEST(SerialExecutorTest, RunsJobsOneAtATimeInOrder)
{
    std::vector<int> order;
    std::atomic<int> running{0};
    std::atomic<int> overlaps{0};
    QList<QFuture<int>> futures;
    {
        SerialExecutor executor("test");
        for (int i = 0; i < 200; ++i) {
            futures.append(executor.run([&, i] {
                if (running.fetch_add(1) != 0)
                    overlaps++;
                order.push_back(i);
                running.fetch_sub(1);
                return i * 2;
            }));
        }
        // Waiting on one future from outside never runs a queued job on this thread.
        EXPECT_EQ(futures[150].result(), 300);
    }
    EXPECT_EQ(overlaps.load(), 0);
    ASSERT_EQ(order.size(), 200u);
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(order[size_t(i)], i);
}

TEST(SerialExecutorTest, ExceptionsReachTheFutureAndContinuationsRunOnMainThread)
{
    SerialExecutor executor("test");
    QFuture<int> failing = executor.run([]() -> int { throw std::runtime_error("boom"); });
    EXPECT_THROW(failing.result(), std::runtime_error);

    QObject context;
    Qt::HANDLE mainThread = QThread::currentThreadId();
    Qt::HANDLE continuedOn = nullptr;
    QFuture<void> chain = executor.run([] { return 21; }).then(&context, [&](int v) {
        continuedOn = QThread::currentThreadId();
        EXPECT_EQ(v, 21);
    });
    TestSupport::await(chain);
    EXPECT_EQ(continuedOn, mainThread);
    EXPECT_FALSE(executor.isCurrent());
    EXPECT_TRUE(executor.run([&] { return executor.isCurrent(); }).result());
}
