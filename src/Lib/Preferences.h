#pragma once

#include <QSettings>

#include <memory>

// The per-user preferences of the application: $XDG_CONFIG_HOME/Bramlow/Bramlow.conf.
// Every call opens a fresh QSettings on that file, so it may be used from any thread and
// follows the current XDG_CONFIG_HOME.
namespace Preferences {

std::unique_ptr<QSettings> settings();

// The preferences file's path.
QString filePath();

} // namespace Preferences
