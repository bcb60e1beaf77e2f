/*
 * Checks SerialExecutor: run queues a callable and returns a QFuture of its result. Jobs run one
 * at a time in the order they were queued, a thrown exception reaches the future, and a
 * continuation given a context object runs on the main thread. isCurrent is true only inside a
 * job, and stop lets the running job finish while cancelling queued and later jobs.
 */
#include "Lib/SerialExecutor.h"
#include "support/TestSupport.h"

#include <QObject>

#include <atomic>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

TEST(SerialExecutorTest, RunsJobsOneAtATimeInOrder)
{
    std::vector<int> order;
    std::atomic<int> running{0};
    std::atomic<int> overlaps{0};
    QList<QFuture<int>> futures;
    {
        // The checks after this block expect all 200 jobs to have run by the time the executor is
        // destroyed.
        SerialExecutor executor("test");
        for (int i = 0; i < 200; ++i) {
            futures.append(executor.run([&, i] {
                // fetch_add returns the value before the increment, so anything but 0 means
                // another job was running at the same time.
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
    // result() throws the job's exception again on the waiting thread.
    EXPECT_THROW(failing.result(), std::runtime_error);

    QObject context;
    Qt::HANDLE mainThread = QThread::currentThreadId();
    Qt::HANDLE continuedOn = nullptr;
    // With a context object, the continuation runs on the context's thread, the main thread here,
    // not on the executor's.
    QFuture<void> chain = executor.run([] { return 21; }).then(&context, [&](int v) {
        continuedOn = QThread::currentThreadId();
        EXPECT_EQ(v, 21);
    });
    TestSupport::await(chain);
    EXPECT_EQ(continuedOn, mainThread);
    EXPECT_FALSE(executor.isCurrent());
    EXPECT_TRUE(executor.run([&] { return executor.isCurrent(); }).result());
}

TEST(SerialExecutorTest, StopFinishesTheRunningJobAndDropsTheQueue)
{
    SerialExecutor executor("test");
    std::atomic<bool> release{false};
    std::atomic<bool> started{false};
    std::atomic<int> ran{0};
    // This job spins until it is released, so every later job stays queued behind it.
    QFuture<void> running = executor.run([&] {
        started = true;
        while (!release)
            std::this_thread::yield();
        ++ran;
    });
    QList<QFuture<void>> queued;
    for (int i = 0; i < 100; ++i)
        queued.append(executor.run([&] { ++ran; }));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return bool(started); }));
    // The running job ends only once the queue has been dropped.
    std::thread releaser([&] {
        while (!queued.last().isCanceled())
            std::this_thread::yield();
        release = true;
    });
    // The releaser lets the running job finish only once the last queued job is cancelled, so stop
    // must cancel the queue before it waits for that job.
    executor.stop();
    releaser.join();
    // Only the blocking job ran; none of the 100 queued jobs did.
    EXPECT_EQ(ran, 1);
    EXPECT_TRUE(running.isFinished());
    EXPECT_FALSE(running.isCanceled());
    for (const QFuture<void>& future : queued)
        EXPECT_TRUE(future.isCanceled());
    // After stop, a new job comes back already cancelled.
    EXPECT_TRUE(executor.run([] { return 1; }).isCanceled()); // later jobs are dropped too
}
