/*
 * Tests ImportStatusStream, a channel that make() creates as a stream and a sending sink. Statuses
 * are sent with yield and the channel is closed with finish, optionally with an error message.
 * consume registers one callback for each value and one for the end, tied to a QObject context.
 * The helper records what arrives into a shared Received. The tests cover buffering before anyone
 * consumes, order, delivery on the consuming thread, values sent after the end, a second consumer,
 * an end caused by dropping the sink, and values arriving after the context is destroyed.
 */
#include "Services/ImportStatusStream.h"
#include "support/TestSupport.h"

#include <QThread>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace TestSupport;

namespace {

// Counts what the callbacks saw. `counts` keeps only Progress counts. `thread` is the thread of
// the latest value delivery.
struct Received
{
    std::vector<qint64> counts; // progress counts in arrival order
    int values = 0;
    int ends = 0;
    std::optional<QString> error;
    Qt::HANDLE thread = nullptr;
};

std::shared_ptr<Received> consume(ImportStatusStream stream, QObject* context)
{
    // Shared with both lambdas, so the record stays readable even after the context that bound the
    // callbacks is destroyed.
    auto received = std::make_shared<Received>();
    stream.consume(
        context,
        [received](const ImporterStatus& status) {
            ++received->values;
            received->thread = QThread::currentThreadId();
            if (status.kind() == ImporterStatus::Kind::Progress)
                received->counts.push_back(status.count());
        },
        [received](const std::optional<QString>& error) {
            ++received->ends;
            received->error = error;
        });
    return received;
}

} // namespace

TEST(ImportStatusStream, DeliversEveryValueInOrderOnTheConsumersThread)
{
    auto [stream, sink] = ImportStatusStream::make();
    // Values sent before anyone consumes are buffered, however many.
    std::thread sender([sink = sink] {
        sink->yield(ImporterStatus::started(100000));
        for (int i = 1; i <= 100000; ++i)
            sink->yield(ImporterStatus::progress(i));
        sink->yield(ImporterStatus::done());
        sink->finish();
        sink->yield(ImporterStatus::progress(-1)); // after the end: ignored
        sink->finish(QStringLiteral("too late"));
    });
    // The sender finishes before anyone consumes, so all 100002 values and the end must have been
    // buffered.
    sender.join();
    sink.reset();

    QObject context;
    auto received = consume(stream, &context);
    // A second consume on the same stream must get no values; the FAIL fires if one reaches it.
    stream.consume(&context, [](const ImporterStatus&) { FAIL() << "second consumer"; });
    ASSERT_TRUE(waitUntil([&] { return received->ends > 0; }));
    // Lets any delivery still queued after the end run, so a late value or a second end would show
    // in the counts.
    QCoreApplication::processEvents();
    // 100002 is started, plus 100000 progress values, plus done. The progress(-1) sent after
    // finish is not among them.
    EXPECT_EQ(received->values, 100002);
    ASSERT_EQ(received->counts.size(), 100000u);
    for (size_t i = 0; i < received->counts.size(); ++i)
        ASSERT_EQ(received->counts[i], qint64(i + 1));
    EXPECT_EQ(received->ends, 1);
    EXPECT_FALSE(received->error);
    // The values were sent from the sender thread but must be delivered on the thread that
    // consumed.
    EXPECT_EQ(received->thread, QThread::currentThreadId());
}

TEST(ImportStatusStream, EndsWithAnErrorOrWhenTheSenderIsDropped)
{
    QObject context;
    {
        auto [stream, sink] = ImportStatusStream::make();
        auto received = consume(stream, &context);
        sink->finish(QStringLiteral("The folder /x does not exist."));
        ASSERT_TRUE(waitUntil([&] { return received->ends > 0; }));
        // An error end with nothing sent before it produces no value callback and one end with
        // that message.
        EXPECT_EQ(received->values, 0);
        EXPECT_EQ(received->error, QStringLiteral("The folder /x does not exist."));
    }
    {
        auto [stream, sink] = ImportStatusStream::make();
        auto received = consume(stream, &context);
        sink->yield(ImporterStatus::started(3));
        sink.reset(); // a sending end dropped unfinished ends the stream
        ASSERT_TRUE(waitUntil([&] { return received->ends > 0; }));
        EXPECT_EQ(received->values, 1);
        EXPECT_FALSE(received->error);
    }
}

TEST(ImportStatusStream, ValuesAfterTheConsumerIsGoneAreDropped)
{
    auto [stream, sink] = ImportStatusStream::make();
    auto context = std::make_unique<QObject>();
    auto received = consume(stream, context.get());
    sink->yield(ImporterStatus::started(2));
    ASSERT_TRUE(waitUntil([&] { return received->values == 1; }));
    // This value is sent while the consumer exists, but the context is destroyed before it can be
    // delivered.
    sink->yield(ImporterStatus::progress(1)); // queued for a consumer about to go
    context.reset();
    // Further values and the end are sent after the context is gone. None of them may arrive, so
    // values stays 1 and ends stays 0.
    std::thread sender([sink = sink] {
        for (int i = 0; i < 1000; ++i)
            sink->yield(ImporterStatus::progress(2));
        sink->finish();
    });
    sender.join();
    QCoreApplication::processEvents();
    EXPECT_EQ(received->values, 1);
    EXPECT_EQ(received->ends, 0);
}
