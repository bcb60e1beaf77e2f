#include "Lib/AppLogger.h"

#include <QFile>
#include <QMutex>
#include <QPromise>
#include <QtEndian>

#include <sys/socket.h>
#include <sys/un.h>
#include <syslog.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

namespace {
QMutex sinkMutex; // guards everything below
AppLogger::Sink& currentSink()
{
    static AppLogger::Sink sink;
    return sink;
}
QByteArray journalSocket = AppLogger::defaultJournalSocket;
int journalFd = -1;

// One field of the journal's native protocol. A value holding a line break goes in the binary
// form (name, newline, 64-bit little-endian length, bytes), so any value is passed as data.
void appendField(QByteArray& datagram, const char* name, const QByteArray& value)
{
    datagram += name;
    if (value.contains('\n')) {
        const quint64 size = qToLittleEndian(quint64(value.size()));
        datagram += '\n';
        datagram.append(reinterpret_cast<const char*>(&size), sizeof size);
    } else {
        datagram += '=';
    }
    datagram += value;
    datagram += '\n';
}

// Sends the entry to the journal's socket; false when that fails for any reason (no socket, no
// journal listening, entry too large), so that the caller can write it elsewhere.
bool writeToJournal(const AppLogger::Entry& entry)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (journalSocket.isEmpty() || size_t(journalSocket.size()) >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, journalSocket.constData(), size_t(journalSocket.size()));
    if (journalFd < 0)
        journalFd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (journalFd < 0)
        return false;

    QByteArray datagram;
    appendField(datagram, "MESSAGE", entry.text.toUtf8());
    appendField(datagram, "PRIORITY", QByteArray::number(LOG_INFO));
    appendField(datagram, "SYSLOG_IDENTIFIER", "Bramlow");
    appendField(datagram, "BRAMLOW_SUBSYSTEM", entry.subsystem.toUtf8());
    appendField(datagram, "BRAMLOW_CATEGORY", entry.category.toUtf8());
    const ssize_t sent = ::sendto(journalFd, datagram.constData(), size_t(datagram.size()), MSG_NOSIGNAL,
                                  reinterpret_cast<const sockaddr*>(&address), sizeof address);
    return sent == ssize_t(datagram.size());
}

// One line per entry: line breaks inside the message are written as \n and \r.
void writeToStandardError(const AppLogger::Entry& entry)
{
    QByteArray line = entry.text.toUtf8();
    line.replace('\n', "\\n").replace('\r', "\\r");
    line += '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fflush(stderr);
}
} // namespace

std::optional<AppLogger::LogLevel> AppLogger::LogLevel::fromText(const QString& text)
{
    if (text == QLatin1String("INFO"))
        return LogLevel(Info);
    if (text == QLatin1String("WARNING"))
        return LogLevel(Warning);
    if (text == QLatin1String("ERROR"))
        return LogLevel(Error);
    return std::nullopt;
}

QString AppLogger::LogLevel::text() const
{
    switch (m_value) {
    case Info: return QStringLiteral("INFO");
    case Warning: return QStringLiteral("WARNING");
    case Error: return QStringLiteral("ERROR");
    }
    return {};
}

// Entries wait here until the logger's executor writes them; a burst of calls is written by one
// job, and its callers share one future.
struct AppLogger::Queue
{
    struct Pending
    {
        QLatin1String prefix;
        QString message;
        LogLevel level;
    };

    std::mutex mutex;
    std::vector<Pending> entries;
    std::shared_ptr<QPromise<void>> written; // finishes once the queued entries are written
    QFuture<void> future;

    void drain()
    {
        std::vector<Pending> batch;
        std::shared_ptr<QPromise<void>> done;
        {
            std::lock_guard lock(mutex);
            batch.swap(entries);
            done = std::exchange(written, nullptr);
        }
        const QString subsystemText = QString::fromLatin1(subsystem);
        const QString categoryText = QString::fromLatin1(category);
        {
            QMutexLocker lock(&sinkMutex);
            for (const Pending& pending : batch) {
                // The date of the moment the entry is written, as each entry has always had.
                const Entry entry{subsystemText, categoryText,
                                  format(QDateTime::currentDateTimeUtc(), pending.level,
                                         pending.prefix.isEmpty() ? pending.message
                                                                  : pending.prefix + pending.message)};
                if (currentSink())
                    currentSink()(entry);
                else if (!writeToJournal(entry))
                    writeToStandardError(entry);
            }
        }
        if (done)
            done->finish();
    }
};

AppLogger::AppLogger() : m_queue(std::make_shared<Queue>()) {}
AppLogger::~AppLogger() = default;

QString AppLogger::format(const QDateTime& when, LogLevel level, const QString& message)
{
    const QDateTime utc = when.toUTC();
    const QDate day = utc.date();
    const QTime time = utc.time();
    char date[40];
    std::snprintf(date, sizeof date, "[%04d-%02d-%02d %02d:%02d:%02d +0000] [", day.year(), day.month(), day.day(),
                  time.hour(), time.minute(), time.second());
    return QLatin1String(date) + level.text() + QLatin1String("] ") + message;
}

QFuture<void> AppLogger::log(const QString& message, LogLevel level)
{
    return log(QLatin1String(), message, level);
}

QFuture<void> AppLogger::log(QLatin1String prefix, const QString& message, LogLevel level)
{
    std::unique_lock lock(m_queue->mutex);
    m_queue->entries.push_back({prefix, message, level});
    if (m_queue->written)
        return m_queue->future; // a job is queued and will write this entry too
    auto written = std::make_shared<QPromise<void>>();
    written->start();
    m_queue->written = written;
    m_queue->future = written->future();
    QFuture<void> future = m_queue->future;
    lock.unlock();
    m_executor.post([queue = m_queue] { queue->drain(); });
    return future;
}

void AppLogger::setSink(Sink sink)
{
    QMutexLocker lock(&sinkMutex);
    currentSink() = std::move(sink);
}

void AppLogger::setJournalSocket(const QString& path)
{
    QMutexLocker lock(&sinkMutex);
    journalSocket = path.isEmpty() ? QByteArray(defaultJournalSocket) : QFile::encodeName(path);
}
