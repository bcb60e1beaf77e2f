#pragma once

#include "Lib/AppLogger.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFuture>
#include <QMutex>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>

namespace TestSupport {

// Path of a committed fixture file under tests/fixtures.
QString fixture(const QString& name);

// Runs the main event loop until the future has finished (or the timeout passes), then returns
// its result. Continuations attached with .then(context, ...) run meanwhile.
template <typename T>
T await(QFuture<T> future, int timeoutMs = 30000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!future.isFinished() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    if constexpr (!std::is_void_v<T>)
        return future.result();
    else
        future.waitForFinished();
}

// Processes events until the condition holds or the timeout passes; returns the condition.
bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 30000);

// Runs the application's event loop and calls `action` from inside it; returns the loop's status,
// or -1 when it had not ended after a long wait (it is ended then).
int runEventLoopAndCall(const std::function<void()>& action, int timeoutMs = 30000);

// Points HOME and the XDG data, cache and config folders at a fresh temporary folder
// for the lifetime of the object, restoring the previous values afterwards.
class ScopedUserDirs
{
public:
    ScopedUserDirs();
    ~ScopedUserDirs();
    QString root() const { return m_dir.path(); }
    QString dataHome() const { return m_dir.path() + QStringLiteral("/data"); }
    QString cacheHome() const { return m_dir.path() + QStringLiteral("/cache"); }
    QString configHome() const { return m_dir.path() + QStringLiteral("/config"); }

private:
    QTemporaryDir m_dir;
    QList<QPair<QByteArray, QByteArray>> m_saved;
};

// Captures every log entry written while it exists.
class LogCapture
{
public:
    LogCapture();
    ~LogCapture();
    QStringList entries() const;   // whole formatted entries
    QStringList messages() const;  // the part after "[date] [LEVEL] "

private:
    mutable QMutex m_mutex;
    QStringList m_entries;
};

} // namespace TestSupport
