#include "Lib/AppLogger.h"

#include <QMutex>
#include <QTimeZone>

#include <systemd/sd-journal.h>
#include <syslog.h>

#include <cstdio>

namespace {
QMutex sinkMutex;
AppLogger::Sink& currentSink()
{
    static AppLogger::Sink sink;
    return sink;
}

void writeToJournal(const AppLogger::Entry& entry)
{
    const QByteArray message = "MESSAGE=" + entry.text.toUtf8();
    const QByteArray subsystem = "BRAMLOW_SUBSYSTEM=" + entry.subsystem.toUtf8();
    const QByteArray category = "BRAMLOW_CATEGORY=" + entry.category.toUtf8();
    // Fields are passed as data, never as a format string: paths may contain '%'.
    const int rc = sd_journal_send("%s", message.constData(), "PRIORITY=%i", LOG_INFO,
                                   "SYSLOG_IDENTIFIER=%s", "Bramlow", "%s", subsystem.constData(),
                                   "%s", category.constData(), nullptr);
    if (rc < 0)
        std::fprintf(stderr, "%s\n", entry.text.toUtf8().constData());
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
        else
            writeToJournal(entry);
    });
}

void AppLogger::setSink(Sink sink)
{
    QMutexLocker lock(&sinkMutex);
    currentSink() = std::move(sink);
}
