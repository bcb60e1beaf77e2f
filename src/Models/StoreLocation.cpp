/*
 * Resolves where the library store lives and opens it. The app id selects the folder name, which
 * goes under Qt's generic data location. The folder is created before the file name is appended.
 * openOrExit hands that path to RecordStore::open and turns any exception into a message on
 * standard error and exit status 1.
 */
#include "Models/StoreLocation.h"

#include "Models/RecordStore.h"
#include "Models/StoreError.h"

#include <QDir>
#include <QStandardPaths>

#include <cstdio>
#include <cstdlib>

namespace StoreLocation {

QString folderName(const QString& appId)
{
    return appId.endsWith(QLatin1String(".dev"), Qt::CaseSensitive) ? QStringLiteral("BramlowDev")
                                                                     : QStringLiteral("Bramlow");
}

QString storeFolderPath(const QString& appId)
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        throw StoreError(QStringLiteral("The user's data folder could not be located"));
    return QDir(base).filePath(folderName(appId));
}

QString storeFilePath(const QString& appId)
{
    const QString folder = storeFolderPath(appId);
    // mkpath also succeeds when the folder already exists, so only a real failure throws.
    if (!QDir().mkpath(folder))
        throw StoreError(QStringLiteral("The folder \"%1\" could not be created").arg(folder));
    return QDir(folder).filePath(QStringLiteral("library.sqlite3"));
}

std::shared_ptr<RecordStore> openOrExit(const QString& appId)
{
    QString error;
    try {
        return RecordStore::open(storeFilePath(appId));
    } catch (const StoreError& e) {
        error = e.message;
    } catch (const std::exception& e) {
        error = QString::fromLocal8Bit(e.what());
    }
    std::fprintf(stderr, "Could not create ModelContainer: %s\n", error.toLocal8Bit().constData());
    std::fflush(stderr);
    std::exit(1);
}

} // namespace StoreLocation
