#include "Platform/ShutdownSignals.h"

#include <QCoreApplication>
#include <QDialog>
#include <QSignalSpy>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

namespace {

// Runs the application's event loop and sends the signal to this process from inside it; returns
// the loop's status, or -1 when it had not ended after a long wait (it is ended then).
int runLoopAndSignal(int signalNumber)
{
    QTimer::singleShot(0, qApp, [signalNumber] { ::kill(::getpid(), signalNumber); });
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(-1); });
    guard.start(30000);
    const int status = QCoreApplication::exec();
    // The last window's closing asks for a quit of its own: keep it from later loops.
    QCoreApplication::removePostedEvents(qApp, QEvent::Quit);
    return status;
}

TEST(ShutdownSignalsTest, EachSignalQuitsThroughTheEventLoop)
{
    for (int signalNumber : ShutdownSignals::handled) {
        SCOPED_TRACE(signalNumber);
        QWidget window;
        window.show();
        ShutdownSignals shutdown;
        QSignalSpy received(&shutdown, &ShutdownSignals::received);
        EXPECT_EQ(runLoopAndSignal(signalNumber), 0);
        ASSERT_EQ(received.count(), 1);
        EXPECT_EQ(received.first().first().toInt(), signalNumber);
        EXPECT_FALSE(window.isVisible()); // closed as the Quit menu item closes the windows
    }
}

TEST(ShutdownSignalsTest, EarlierHandlersComeBackAfterwards)
{
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    struct sigaction before = {};
    ASSERT_EQ(::sigaction(SIGHUP, &ignore, &before), 0);
    {
        ShutdownSignals shutdown;
        struct sigaction during = {};
        ::sigaction(SIGHUP, nullptr, &during);
        EXPECT_NE(during.sa_handler, SIG_IGN);
    }
    struct sigaction after = {};
    ::sigaction(SIGHUP, &before, &after);
    EXPECT_EQ(after.sa_handler, SIG_IGN);
}

} // namespace
