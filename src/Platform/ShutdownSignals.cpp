/*
 * Implements the self-pipe: the constructor opens a nonblocking pipe and installs a one-shot
 * handler for each handled signal, saving the earlier actions. The destructor restores those
 * actions before closing the pipe, and readPipe drains the pipe on the main thread.
 */
#include "Platform/ShutdownSignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Stays -1 outside an object's lifetime, so the handler's write then fails with EBADF.
volatile sig_atomic_t writeEnd = -1;

// Async-signal-safe: one write, errno kept.
void onSignal(int signalNumber)
{
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    [[maybe_unused]] const ssize_t written = ::write(writeEnd, &byte, 1);
    errno = savedErrno;
}

} // namespace

ShutdownSignals::ShutdownSignals(QObject* parent) : QObject(parent)
{
    if (::pipe2(m_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return; // without a pipe the signals keep their default action
    writeEnd = m_pipe[1];
    m_notifier = new QSocketNotifier(m_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &ShutdownSignals::readPipe);

    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    for (size_t i = 0; i < handled.size(); ++i)
        ::sigaction(handled[i], &action, &m_previous[i]);
}

ShutdownSignals::~ShutdownSignals()
{
    if (m_pipe[0] < 0)
        return;
    // The earlier actions come back first, so onSignal cannot run once writeEnd is cleared and the
    // pipe is closed.
    for (size_t i = 0; i < handled.size(); ++i)
        ::sigaction(handled[i], &m_previous[i], nullptr);
    writeEnd = -1;
    delete m_notifier;
    ::close(m_pipe[0]);
    ::close(m_pipe[1]);
}

void ShutdownSignals::readPipe()
{
    unsigned char byte = 0;
    bool any = false;
    int last = 0;
    // Reads until the nonblocking pipe is empty, so several signals give one quit and report only
    // the last number.
    while (::read(m_pipe[0], &byte, 1) == 1) {
        any = true;
        last = byte;
    }
    if (!any)
        return;
    QCoreApplication::quit();
    emit received(last);
}
