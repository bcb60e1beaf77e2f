#pragma once

#include <QString>

#include <memory>

class RecordStore;

// Where the library store lives: <user data folder>/<folder>/library.sqlite3.
namespace StoreLocation {

// "BramlowDev" when appId ends with ".dev" (case-sensitive), otherwise "Bramlow".
QString folderName(const QString& appId);

// The store folder under the user's data folder (GenericDataLocation); creates nothing.
// Throws StoreError when the data folder cannot be located.
QString storeFolderPath(const QString& appId = QStringLiteral(BRAMLOW_APP_ID));

// The store file's path, with the store folder (and intermediate folders) created.
// Throws StoreError when the folder cannot be located or created.
QString storeFilePath(const QString& appId = QStringLiteral(BRAMLOW_APP_ID));

// Opens the run's store; on any failure prints "Could not create ModelContainer: <error>"
// to standard error and exits with status 1.
std::shared_ptr<RecordStore> openOrExit(const QString& appId = QStringLiteral(BRAMLOW_APP_ID));

} // namespace StoreLocation
