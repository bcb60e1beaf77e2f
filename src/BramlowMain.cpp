#include "BramlowMain.h"

#include <QApplication>

int bramlowMain(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Bramlow"));
    QApplication::setOrganizationDomain(QStringLiteral("bramlow.org"));
    return 0;
}
