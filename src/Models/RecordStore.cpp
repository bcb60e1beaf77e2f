/*
 * Opens the store file for the run. It checks whether the store has to be made, calls beforeMaking
 * at most once before anything is written, and then lets StoreSchema prepare the file. The setup
 * connection is closed when open returns or throws. The returned RecordStore keeps only the path
 * and whether this open made the store.
 */
#include "Models/RecordStore.h"

#include "Models/StoreError.h"
#include "Models/StoreSchema.h"

#include <QFileInfo>

#include <sqlite3.h>

std::shared_ptr<RecordStore> RecordStore::open(const QString& filePath, const std::function<void()>& beforeMaking)
{
    if (filePath.isEmpty())
        throw StoreError(QStringLiteral("No store file given"));
    // StoreErrors from the schema steps are thrown again with the file path added, keeping their
    // code. For example, message "M" and path "P" give "M: P".
    const auto withPath = [&](const StoreError& error) {
        return StoreError(QStringLiteral("%1: %2").arg(error.message, filePath), error.code);
    };
    // A missing file is made by the connection's open; an existing one is read before anything is written.
    const bool missing = !QFileInfo::exists(filePath);
    if (missing && beforeMaking)
        beforeMaking();
    const std::unique_ptr<sqlite3, int (*)(sqlite3*)> db(
        StoreSchema::openConnection(filePath, StoreSchema::Connection::Setup), sqlite3_close);
    bool created = missing;
    if (!missing) {
        try {
            // For a file that exists, StoreSchema decides whether it still needs its schema.
            created = StoreSchema::lacksSchema(db.get());
        } catch (const StoreError& error) {
            throw withPath(error);
        }
        if (created && beforeMaking)
            beforeMaking();
    }
    try {
        StoreSchema::prepareFile(db.get());
    } catch (const StoreError& error) {
        throw withPath(error);
    }
    return std::shared_ptr<RecordStore>(new RecordStore(filePath, created));
}
