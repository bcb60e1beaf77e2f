/*
 * Builds the INI preferences path under the generic config location; settings() opens a new
 * QSettings on it per call.
 */
#include "Lib/Preferences.h"

#include <QStandardPaths>

namespace Preferences {

QString filePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/Bramlow/Bramlow.conf");
}

std::unique_ptr<QSettings> settings()
{
    return std::make_unique<QSettings>(filePath(), QSettings::IniFormat);
}

} // namespace Preferences
