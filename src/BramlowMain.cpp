/*
 * Starts the program by naming the application for the preferences, creating the Qt application
 * and the Bramlow object, showing the main window and running the event loop. A StoreError while
 * building prints its message to standard error and exits with status 1.
 */
#include "BramlowMain.h"

#include "Bramlow.h"
#include "Models/StoreError.h"
#include "Platform/ShutdownSignals.h"

#include <QApplication>

#include <cstdio>
#include <memory>

int bramlowMain(int argc, char** argv)
{
    // Set before anything reads the preferences.
    QCoreApplication::setOrganizationName(QStringLiteral("Bramlow"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("bramlow.org"));
    QCoreApplication::setApplicationName(QStringLiteral("Bramlow"));
    QApplication app(argc, argv);
    QGuiApplication::setDesktopFileName(QStringLiteral(BRAMLOW_APP_ID));

    std::unique_ptr<Bramlow> bramlow;
    try {
        bramlow = std::make_unique<Bramlow>();
    } catch (const StoreError& error) {
        std::fprintf(stderr, "Could not create ModelContainer: %s\n", error.message.toLocal8Bit().constData());
        std::fflush(stderr);
        return 1;
    }
    // Termination signals take the Quit menu item's way out.
    ShutdownSignals shutdownSignals;
    bramlow->show();
    app.exec();
    // Destroys the services while the QApplication still exists, so their shutdown runs before the
    // application object goes.
    bramlow.reset();
    return 0;
}
