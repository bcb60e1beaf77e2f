/*
 * Checks that a ShutdownSignals object turns each handled signal into its received signal, with
 * the signal number, and into a clean quit of the event loop that closes open windows. It also
 * checks that the object restores SIGHUP's earlier disposition when destroyed.
 */
#include "Platform/ShutdownSignals.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDialog>
#include <QSignalSpy>
#include <QWidget>

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

namespace {

// Sends the signal to this process from inside the running event loop; returns the loop's status.
int runLoopAndSignal(int signalNumber)
{
    return TestSupport::runEventLoopAndCall([signalNumber] { ::kill(::getpid(), signalNumber); });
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
    // SIGHUP is ignored first so there is a known earlier disposition: the live object must
    // replace it, and its destructor must put it back.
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
