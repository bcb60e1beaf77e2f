#include "Lib/AppLogger.h"

#include <QFile>
#include <QMutex>
#include <QTimeZone>
#include <QtEndian>

#include <sys/socket.h>
#include <sys/un.h>
#include <syslog.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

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

AppLogger::AppLogger() = default;
AppLogger::~AppLogger() = default;

QString AppLogger::format(const QDateTime& when, LogLevel level, const QString& message)
{
    const QString date = when.toTimeZone(QTimeZone::utc()).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
        + QStringLiteral(" +0000");
    return QStringLiteral("[%1] [%2] %3").arg(date, level.text(), message);
}

QFuture<void> AppLogger::log(const QString& message, LogLevel level)
{
    return m_executor.run([message, level] {
        Entry entry{QString::fromLatin1(subsystem), QString::fromLatin1(category),
                    format(QDateTime::currentDateTimeUtc(), level, message)};
        QMutexLocker lock(&sinkMutex);
        if (currentSink())
            currentSink()(entry);
        else if (!writeToJournal(entry))
            writeToStandardError(entry);
    });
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
