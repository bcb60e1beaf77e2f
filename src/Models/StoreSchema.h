#pragma once

#include "Models/StoreError.h"

#include <QString>

struct sqlite3;

// The library store's schema (version 1.0.0) and the setup of every connection to it.
namespace StoreSchema {

// PRAGMA user_version of schema 1.0.0: major * 10000 + minor * 100 + patch.
inline constexpr int version = 10000;

// "1.0.0" for 10000.
QString versionText(int userVersion);

enum class Connection {
    Setup,   // may create the file; leaves the journal mode to prepareFile()
    Context, // the file must exist; WAL journal
};

// Opens a connection: synchronous=NORMAL, busy timeout, foreign keys on, and the SQL function
// bramlow_contains(haystack, needle) (folded containment; NULL when either is NULL, so a missing
// field never matches) and the collation LOCALIZED registered. Throws StoreError.
sqlite3* openConnection(const QString& filePath, Connection kind);

// Whether the file holds none or only a part of this schema, and no rows: a new file, or what a
// first open left when it was stopped (killed, or by a full disk). Reads only. Throws StoreError
// when the file cannot be read.
bool lacksSchema(sqlite3* db);

// Creates the schema (WAL journal) in a file that lacks it, or checks the version of an existing one
// and brings its sort keys up to the current collation and its order indexes up to this version's,
// in one transaction. Throws StoreError without changing a foreign file.
void prepareFile(sqlite3* db);

// The connection's last error text.
QString errorText(sqlite3* db);
// The connection's last error, with its text and extended result code.
StoreError lastError(sqlite3* db);

} // namespace StoreSchema
