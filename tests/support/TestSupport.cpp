/*
 * Provides helpers for tests that run the Qt event loop: polling loops with deadlines, a bounded
 * run of the application's own loop, a scope that moves the user folders into a temporary folder,
 * and a capture of log entries.
 */
#include "support/TestSupport.h"

#include <QDir>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTimer>

namespace TestSupport {

QString fixture(const QString& name)
{
    // The fixtures folder is a compile-time macro joined by string-literal concatenation.
    return QStringLiteral(BRAMLOW_FIXTURES_DIR "/") + name;
}

bool waitUntil(const std::function<bool()>& condition, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    // The condition is checked once more after the deadline passes, so a condition that turns true
    // at the last moment still succeeds.
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

int runEventLoopAndCall(const std::function<void()>& action, int timeoutMs)
{
    // A zero-delay timer runs the action only once exec() has started the loop.
    QTimer::singleShot(0, qApp, action);
    QTimer guard;
    guard.setSingleShot(true);
    // Ends a loop that runs too long, with -1 as its status.
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(-1); });
    guard.start(timeoutMs);
    const int status = QCoreApplication::exec();
    // The last window's closing asks for a quit of its own: keep it from later loops.
    QCoreApplication::removePostedEvents(qApp, QEvent::Quit);
    return status;
}

ScopedUserDirs::ScopedUserDirs()
{
    // The data, cache and config paths come from m_dir, which as a member already exists when the
    // constructor body runs.
    const QList<QPair<const char*, QString>> vars = {
        {"HOME", m_dir.path() + QStringLiteral("/home")},
        {"XDG_DATA_HOME", dataHome()},
        {"XDG_CACHE_HOME", cacheHome()},
        {"XDG_CONFIG_HOME", configHome()},
    };
    for (const auto& [name, value] : vars) {
        // Old values are saved before each variable is overwritten; an unset variable is saved as
        // an empty value.
        m_saved.append({name, qgetenv(name)});
        QDir().mkpath(value);
        qputenv(name, value.toUtf8());
    }
}

ScopedUserDirs::~ScopedUserDirs()
{
    for (const auto& [name, value] : m_saved)
        qputenv(name.constData(), value);
}

LogCapture::LogCapture()
{
    AppLogger::setSink([this](const AppLogger::Entry& entry) {
        // The sink may be called from other threads, hence the lock.
        QMutexLocker lock(&m_mutex);
        m_entries.append(entry.text);
    });
}

LogCapture::~LogCapture()
{
    // An empty sink detaches this object before it is destroyed.
    AppLogger::setSink({});
}

QStringList LogCapture::entries() const
{
    QMutexLocker lock(&m_mutex);
    return m_entries;
}

QStringList LogCapture::messages() const
{
    // Strips a leading "[anything] [LEVEL] " prefix; for "[x] [INFO] ready" the message is
    // "ready". Entries without that prefix pass through unchanged.
    static const QRegularExpression prefix(QStringLiteral("^\\[[^\\]]*\\] \\[[A-Z]+\\] "));
    QStringList result;
    for (QString e : entries())
        result.append(e.remove(prefix));
    return result;
}

} // namespace TestSupport
