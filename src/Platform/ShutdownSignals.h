#pragma once

#include <QObject>

#include <array>
#include <csignal>

class QSocketNotifier;

// Turns SIGTERM, SIGINT and SIGHUP into the program's ordinary quit. The handler only writes the
// signal's number to a pipe; a notifier on the main thread reads it and asks the application to
// quit, which closes the windows and ends the event loop as the Quit menu item does. A handler
// serves once: a second such signal acts as it would without this object. The earlier handlers
// come back when the object is destroyed. One object at a time per process.
class ShutdownSignals : public QObject
{
    Q_OBJECT

public:
    static constexpr std::array<int, 3> handled = {SIGTERM, SIGINT, SIGHUP};

    explicit ShutdownSignals(QObject* parent = nullptr);
    ~ShutdownSignals() override;

signals:
    // One of the signals arrived; the quit has been asked for.
    void received(int signalNumber);

private:
    void readPipe();

    int m_pipe[2] = {-1, -1};
    QSocketNotifier* m_notifier = nullptr;
    std::array<struct sigaction, handled.size()> m_previous{};
};
