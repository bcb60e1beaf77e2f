#include "Models/RecordStore.h"

#include "Models/StoreError.h"
#include "Models/StoreSchema.h"

#include <QFileInfo>

#include <sqlite3.h>

std::shared_ptr<RecordStore> RecordStore::open(const QString& filePath)
{
    if (filePath.isEmpty())
        throw StoreError(QStringLiteral("No store file given"));
    const QFileInfo before(filePath);
    const bool created = !before.exists() || before.size() == 0;
    sqlite3* db = StoreSchema::openConnection(filePath, StoreSchema::Connection::Setup);
    try {
        StoreSchema::prepareFile(db);
    } catch (const StoreError& error) {
        sqlite3_close(db);
        throw StoreError(QStringLiteral("%1: %2").arg(error.message, filePath), error.code);
    }
    sqlite3_close(db);
    return std::shared_ptr<RecordStore>(new RecordStore(filePath, created));
}
