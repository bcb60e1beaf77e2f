#pragma once

#include "Lib/SerialExecutor.h"

#include <QDateTime>
#include <QFuture>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// The application's log: one entry per call, "[date] [LEVEL] message", written to the systemd
// journal, or as one line on standard error when the journal's socket cannot be reached. Each
// service owns one logger; its entries are written one at a time in call order.
class AppLogger
{
public:
    class LogLevel
    {
    public:
        enum Value { Info, Warning, Error };
        constexpr LogLevel(Value v = Info) : m_value(v) {}
        static std::optional<LogLevel> fromText(const QString& text); // exact, upper case
        QString text() const;
        Value value() const { return m_value; }
        bool operator==(const LogLevel&) const = default;

    private:
        Value m_value;
    };

    struct Entry
    {
        QString subsystem;
        QString category;
        QString text; // the whole formatted entry
    };
    using Sink = std::function<void(const Entry&)>;

    AppLogger();
    ~AppLogger();

    // Formats and writes on the logger's own executor; the future finishes once written.
    QFuture<void> log(const QString& message, LogLevel level = LogLevel::Info);
    // The same for the message prefix + message, joined only when written, so that a caller
    // logging many entries does not build each text itself. The prefix must outlive the entry
    // (a string literal).
    QFuture<void> log(QLatin1String prefix, const QString& message, LogLevel level = LogLevel::Info);

    // "[2026-12-13 19:24:08 +0000] [INFO] message"
    static QString format(const QDateTime& when, LogLevel level, const QString& message);

    // Replaces where entries go, for every logger (tests); an empty sink restores the journal.
    static void setSink(Sink sink);

    // The journal's socket; an empty path restores the system's own.
    static void setJournalSocket(const QString& path);
    static constexpr const char* defaultJournalSocket = "/run/systemd/journal/socket";

    static constexpr const char* subsystem = BRAMLOW_APP_ID;
    static constexpr const char* category = "log";

private:
    struct Queue;
    std::shared_ptr<Queue> m_queue;
    SerialExecutor m_executor{"AppLogger"};
};
