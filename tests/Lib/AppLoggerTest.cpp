#include "Lib/AppLogger.h"
#include "Lib/Chunked.h"
#include "support/TestSupport.h"

#include <QRegularExpression>
#include <QTimeZone>

#include <gtest/gtest.h>

TEST(AppLoggerTest, FormatsDateLevelAndMessage)
{
    const QDateTime when(QDate(2026, 3, 4), QTime(5, 6, 7), QTimeZone::utc());
    EXPECT_EQ(AppLogger::format(when, AppLogger::LogLevel::Error, QStringLiteral("Skipping /a/100%s.mp3")),
              QStringLiteral("[2026-03-04 05:06:07 +0000] [ERROR] Skipping /a/100%s.mp3"));
    const QDateTime local(QDate(2026, 3, 4), QTime(23, 0, 0), QTimeZone(3600));
    EXPECT_EQ(AppLogger::format(local, AppLogger::LogLevel::Info, QStringLiteral("%1 %2")),
              QStringLiteral("[2026-03-04 22:00:00 +0000] [INFO] %1 %2"));
}

TEST(AppLoggerTest, LevelsFromText)
{
    EXPECT_EQ(AppLogger::LogLevel::fromText(QStringLiteral("INFO")), AppLogger::LogLevel(AppLogger::LogLevel::Info));
    EXPECT_EQ(AppLogger::LogLevel::fromText(QStringLiteral("WARNING")), AppLogger::LogLevel(AppLogger::LogLevel::Warning));
    EXPECT_EQ(AppLogger::LogLevel::fromText(QStringLiteral("ERROR")), AppLogger::LogLevel(AppLogger::LogLevel::Error));
    for (const char* bad : {"info", "Warning", "", "ERROR "})
        EXPECT_FALSE(AppLogger::LogLevel::fromText(QString::fromLatin1(bad))) << bad;
}

TEST(AppLoggerTest, WritesOneEntryPerCallInOrderWithSubsystemAndCategory)
{
    QList<AppLogger::Entry> seen;
    QMutex mutex;
    AppLogger::setSink([&](const AppLogger::Entry& e) {
        QMutexLocker lock(&mutex);
        seen.append(e);
    });
    AppLogger logger;
    logger.log(QStringLiteral("first"));
    logger.log(QStringLiteral("second"), AppLogger::LogLevel::Warning);
    TestSupport::await(logger.log(QStringLiteral("third"), AppLogger::LogLevel::Error));
    AppLogger::setSink({});

    ASSERT_EQ(seen.size(), 3);
    static const QRegularExpression shape(
        QStringLiteral("^\\[\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d \\+0000\\] \\[(INFO|WARNING|ERROR)\\] .*$"));
    for (const auto& e : seen) {
        EXPECT_TRUE(shape.match(e.text).hasMatch()) << e.text.toStdString();
        EXPECT_EQ(e.subsystem, QStringLiteral("org.bramlow.Bramlow"));
        EXPECT_EQ(e.category, QStringLiteral("log"));
    }
    EXPECT_TRUE(seen[0].text.endsWith(QStringLiteral("] [INFO] first")));
    EXPECT_TRUE(seen[1].text.endsWith(QStringLiteral("] [WARNING] second")));
    EXPECT_TRUE(seen[2].text.endsWith(QStringLiteral("] [ERROR] third")));
}

TEST(AppLoggerTest, JournalWriteDoesNotTreatMessageAsFormat)
{
    AppLogger logger; // no sink: goes to the journal or standard error
    TestSupport::await(logger.log(QStringLiteral("Skipping /music/%s%n%d.mp3")));
}

TEST(ChunkedTest, SplitsIntoPieces)
{
    const QList<int> ten{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    EXPECT_EQ(chunked(ten, 4), (QList<QList<int>>{{0, 1, 2, 3}, {4, 5, 6, 7}, {8, 9}}));
    EXPECT_EQ(chunked(QList<int>{1, 2, 3}, 4), (QList<QList<int>>{{1, 2, 3}}));
    EXPECT_TRUE(chunked(QList<int>{}, 4).isEmpty());
    EXPECT_EQ(chunked(ten, 0), (QList<QList<int>>{ten}));
    EXPECT_EQ(chunked(ten, -3), (QList<QList<int>>{ten}));
    EXPECT_TRUE(chunked(QList<int>{}, 0).isEmpty());
}
