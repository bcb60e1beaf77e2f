/*
 * Tests AppLogger's line format and level parsing, and where its entries go: to a sink set through
 * setSink, otherwise to the journal socket set through setJournalSocket, and when that cannot be
 * reached, to standard error. log returns a result the tests await, so an entry has been delivered
 * before it is checked. The sink and the journal path are process-wide settings, so each test
 * resets them afterwards. The file ends with a test of chunked.
 */
#include "Lib/AppLogger.h"
#include "Lib/Chunked.h"
#include "support/OutputCapture.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QtEndian>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

TEST(AppLoggerTest, FormatsDateLevelAndMessage)
{
    // A UTC time prints with +0000, and the per cent signs in the message are kept as they are.
    const QDateTime when(QDate(2026, 3, 4), QTime(5, 6, 7), QTimeZone::utc());
    EXPECT_EQ(AppLogger::format(when, AppLogger::LogLevel::Error, QStringLiteral("Skipping /a/100%s.mp3")),
              QStringLiteral("[2026-03-04 05:06:07 +0000] [ERROR] Skipping /a/100%s.mp3"));
    // QTimeZone(3600) is one hour ahead, so 23:00 there is printed as 22:00 +0000, and "%1 %2" is
    // not filled in.
    const QDateTime local(QDate(2026, 3, 4), QTime(23, 0, 0), QTimeZone(3600));
    EXPECT_EQ(AppLogger::format(local, AppLogger::LogLevel::Info, QStringLiteral("%1 %2")),
              QStringLiteral("[2026-03-04 22:00:00 +0000] [INFO] %1 %2"));
}

TEST(AppLoggerTest, LevelsFromText)
{
    // Only the exact upper-case names parse; lower case, mixed case, the empty string and a
    // trailing space give an empty result.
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
        // The lock keeps the appends in order whichever thread calls the sink.
        QMutexLocker lock(&mutex);
        seen.append(e);
    });
    AppLogger logger;
    logger.log(QStringLiteral("first"));
    logger.log(QStringLiteral("second"), AppLogger::LogLevel::Warning);
    // Only the last call is awaited, yet all three entries are expected, in call order.
    TestSupport::await(logger.log(QStringLiteral("third"), AppLogger::LogLevel::Error));
    // Clears the process-wide sink so later tests fall through to the journal or standard error.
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

namespace {

// A datagram socket bound at the path, as the journal's; -1 when it cannot be made.
int bindDatagramSocket(const QString& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    // The address is zero-filled, so the path must be strictly shorter than sun_path to leave a
    // terminating NUL.
    if (fd < 0 || size_t(name.size()) >= sizeof address.sun_path)
        return -1;
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    // bind creates the socket file at the path; on success the caller owns and closes the
    // descriptor.
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

TEST(AppLoggerTest, JournalWriteDoesNotTreatMessageAsFormat)
{
    QTemporaryDir dir;
    const QString journal = dir.filePath(QStringLiteral("journal"));
    const int listening = bindDatagramSocket(journal);
    ASSERT_GE(listening, 0);
    // Resets the journal path and closes the listener even when an assertion ends the test early.
    const auto restore = qScopeGuard([&] {
        AppLogger::setJournalSocket({});
        ::close(listening);
    });
    AppLogger::setJournalSocket(journal);

    AppLogger logger; // no sink: the entry goes to the journal's socket
    // The entry must arrive with %s, %n and %d unchanged.
    TestSupport::await(logger.log(QStringLiteral("Skipping /music/%s%n%d.mp3")));

    QByteArray datagram(64 * 1024, '\0');
    // The entry was sent before the await returned, so a non-blocking receive is enough; it
    // returns -1 if nothing came.
    const ssize_t received = ::recv(listening, datagram.data(), size_t(datagram.size()), MSG_DONTWAIT);
    ASSERT_GT(received, 0);
    datagram.resize(received);
    const qsizetype at = datagram.indexOf("MESSAGE=");
    ASSERT_GE(at, 0) << datagram.toStdString();
    const qsizetype end = datagram.indexOf('\n', at);
    // 8 is the length of "MESSAGE="; the value runs up to the next newline.
    const QByteArray value = datagram.mid(at + 8, end - at - 8);
    EXPECT_TRUE(value.endsWith("] [INFO] Skipping /music/%s%n%d.mp3")) << value.toStdString();
}

TEST(AppLoggerTest, EntriesReachTheJournalSocketOrElseStandardError)
{
    QTemporaryDir dir;
    const auto restore = qScopeGuard([] { AppLogger::setJournalSocket({}); });
    const QString message = QStringLiteral("Skipping /m/100%s\nsecond line.mp3");
    // On standard error the line break in the message is written as a backslash and n, so each
    // entry stays on one line.
    const QByteArray line = QByteArray("] [INFO] Skipping /m/100%s\\nsecond line.mp3\n");

    // A listening journal.
    const QString journal = dir.filePath(QStringLiteral("journal"));
    const int listening = bindDatagramSocket(journal);
    ASSERT_GE(listening, 0);
    const auto closeListening = qScopeGuard([&] { ::close(listening); });
    // A socket file whose journal is gone: nothing listens on it.
    const QString stale = dir.filePath(QStringLiteral("stale"));
    ::close(bindDatagramSocket(stale));
    ASSERT_TRUE(QFile::exists(stale));
    // A plain file in the socket's place.
    const QString plain = dir.filePath(QStringLiteral("plain"));
    {
        QFile file(plain);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }

    const struct {
        const char* name;
        QString socket;
        bool journalReached;
    } cases[] = {
        {"listening journal", journal, true},
        {"missing socket", dir.filePath(QStringLiteral("missing")), false},
        {"stale socket", stale, false},
        {"not a socket", plain, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AppLogger::setJournalSocket(c.socket);
        AppLogger logger;
        // Captures standard error only while this entry is logged.
        TestSupport::OutputCapture errors(STDERR_FILENO);
        TestSupport::await(logger.log(message));
        const QByteArray written = errors.bytes();

        QByteArray datagram(64 * 1024, '\0');
        // The listener is shared by all cases, but only the first case sends to it, so the others
        // find nothing waiting.
        const ssize_t received = ::recv(listening, datagram.data(), size_t(datagram.size()), MSG_DONTWAIT);
        datagram.resize(std::max<qsizetype>(received, 0));
        if (c.journalReached) {
            EXPECT_TRUE(written.isEmpty()) << written.toStdString();
            // The message travels as data, in the binary form that allows a line break.
            const qsizetype at = datagram.indexOf("MESSAGE\n");
            ASSERT_GE(at, 0) << datagram.toStdString();
            quint64 size = 0;
            std::memcpy(&size, datagram.constData() + at + 8, sizeof size);
            const QByteArray value = datagram.mid(at + 16, qsizetype(qFromLittleEndian(size)));
            EXPECT_TRUE(value.startsWith("[")) << value.toStdString();
            EXPECT_TRUE(value.endsWith("] [INFO] " + message.toUtf8())) << value.toStdString();
            for (const char* field : {"PRIORITY=6\n", "SYSLOG_IDENTIFIER=Bramlow\n",
                                      "BRAMLOW_SUBSYSTEM=org.bramlow.Bramlow\n", "BRAMLOW_CATEGORY=log\n"})
                EXPECT_TRUE(datagram.contains(field)) << field;
        } else {
            EXPECT_EQ(received, -1);
            // One line per entry.
            EXPECT_TRUE(written.startsWith("[")) << written.toStdString();
            EXPECT_TRUE(written.endsWith(line)) << written.toStdString();
            // The single newline is the entry's closing one.
            EXPECT_EQ(written.count('\n'), 1);
        }
    }
}

TEST(ChunkedTest, SplitsIntoPieces)
{
    const QList<int> ten{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    // Ten items in pieces of 4 give 4, 4 and 2; a list shorter than the size gives one piece.
    EXPECT_EQ(chunked(ten, 4), (QList<QList<int>>{{0, 1, 2, 3}, {4, 5, 6, 7}, {8, 9}}));
    EXPECT_EQ(chunked(QList<int>{1, 2, 3}, 4), (QList<QList<int>>{{1, 2, 3}}));
    EXPECT_TRUE(chunked(QList<int>{}, 4).isEmpty());
    // A size of 0 or less gives the whole list as one piece, while an empty list gives no pieces
    // at all.
    EXPECT_EQ(chunked(ten, 0), (QList<QList<int>>{ten}));
    EXPECT_EQ(chunked(ten, -3), (QList<QList<int>>{ten}));
    EXPECT_TRUE(chunked(QList<int>{}, 0).isEmpty());
}
