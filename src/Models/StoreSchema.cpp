#include "Models/StoreSchema.h"

#include "Lib/TextKeys.h"
#include "Models/StoreError.h"

#include <QByteArray>
#include <QStringList>

#include <sqlite3.h>

namespace {

constexpr int busyTimeoutMs = 10000;

constexpr const char* createSql = R"sql(
CREATE TABLE TrackData (
    id INTEGER PRIMARY KEY,
    uuid TEXT NOT NULL,
    filePath TEXT NOT NULL UNIQUE COLLATE BINARY,
    title TEXT,
    titleFold TEXT,
    titleSort BLOB,
    artist INTEGER REFERENCES ArtistData(id) ON DELETE SET NULL,
    composer TEXT,
    album INTEGER REFERENCES AlbumData(id) ON DELETE SET NULL,
    albumArtist INTEGER REFERENCES ArtistData(id) ON DELETE SET NULL,
    trackNumber INTEGER,
    trackTotal INTEGER,
    discNumber INTEGER,
    discTotal INTEGER,
    duration REAL,
    bpm INTEGER,
    sampleRate REAL,
    releaseDate TEXT,
    comment TEXT,
    genre INTEGER REFERENCES GenreData(id) ON DELETE SET NULL,
    artistSort BLOB,
    albumSort BLOB
);
CREATE TABLE AlbumData (
    id INTEGER PRIMARY KEY,
    uuid TEXT NOT NULL,
    title TEXT NOT NULL COLLATE BINARY,
    titleFold TEXT NOT NULL,
    titleSort BLOB NOT NULL,
    albumArtist INTEGER REFERENCES ArtistData(id) ON DELETE SET NULL,
    compilation INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE ArtistData (
    id INTEGER PRIMARY KEY,
    uuid TEXT NOT NULL,
    name TEXT NOT NULL UNIQUE COLLATE BINARY,
    nameFold TEXT NOT NULL,
    nameSort BLOB NOT NULL
);
CREATE TABLE GenreData (
    id INTEGER PRIMARY KEY,
    uuid TEXT NOT NULL,
    name TEXT NOT NULL UNIQUE COLLATE BINARY,
    nameFold TEXT NOT NULL,
    nameSort BLOB NOT NULL
);
CREATE INDEX TrackData_title ON TrackData(title);
CREATE INDEX TrackData_artist ON TrackData(artist);
CREATE INDEX TrackData_album ON TrackData(album);
CREATE INDEX TrackData_albumArtist ON TrackData(albumArtist);
CREATE INDEX TrackData_composer ON TrackData(composer);
CREATE INDEX TrackData_genre ON TrackData(genre);
CREATE INDEX AlbumData_title ON AlbumData(title);
CREATE TABLE StoreMeta (key TEXT PRIMARY KEY, value);
PRAGMA user_version = 10000;
)sql";

// Recomputes every sort key under the current collation.
constexpr const char* resortSql = R"sql(
UPDATE TrackData SET titleSort = bramlow_sortkey(title) WHERE title IS NOT NULL;
UPDATE AlbumData SET titleSort = bramlow_sortkey(title);
UPDATE ArtistData SET nameSort = bramlow_sortkey(name);
UPDATE GenreData SET nameSort = bramlow_sortkey(name);
UPDATE TrackData SET artistSort = (SELECT nameSort FROM ArtistData WHERE id = TrackData.artist),
                     albumSort = (SELECT titleSort FROM AlbumData WHERE id = TrackData.album);
)sql";

// A track row carries the sort keys of its artist and album, so that the default order is read from
// an index. Stores made before these columns get them with the recomputed sort keys.
constexpr const char* addLinkSortsSql = R"sql(
ALTER TABLE TrackData ADD COLUMN artistSort BLOB;
ALTER TABLE TrackData ADD COLUMN albumSort BLOB;
)sql";

// Indexes that give the browser lists their order without a sort, each covering its list's query
// (filters and search included). The row id follows the sort keys: it is every order's last
// tie-break. Tracks have one for the default, the title and the album order; read backwards for a
// descending first key, only rows with equal first keys are sorted. A store whose index of that
// name has other columns gets it remade.
struct OrderIndex
{
    const char* name;
    const char* table;
    const char* columns;
};
constexpr OrderIndex orderIndexes[] = {
    {"TrackData_defaultOrder", "TrackData",
     "artistSort, albumSort, discNumber, trackNumber, titleSort, id, uuid, titleFold, artist, album, albumArtist, "
     "genre"},
    {"TrackData_titleOrder", "TrackData",
     "titleSort, artistSort, albumSort, trackNumber, id, uuid, titleFold, artist, album, albumArtist, genre"},
    {"TrackData_albumOrder", "TrackData",
     "albumSort, discNumber, trackNumber, titleSort, id, uuid, titleFold, artist, album, albumArtist, genre"},
    {"AlbumData_order", "AlbumData", "titleSort, id, uuid, title, compilation, titleFold"},
    {"ArtistData_order", "ArtistData", "nameSort, id, uuid, name, nameFold"},
};

constexpr const char* collationKey = "collation";

// The tables and columns that every store of this version holds (it may hold more).
struct RequiredTable
{
    const char* name;
    const char* columns;
};
constexpr RequiredTable requiredTables[] = {
    {"TrackData", "id uuid filePath title titleFold titleSort artist composer album albumArtist trackNumber "
                  "trackTotal discNumber discTotal duration bpm sampleRate releaseDate comment genre"},
    {"AlbumData", "id uuid title titleFold titleSort albumArtist compilation"},
    {"ArtistData", "id uuid name nameFold nameSort"},
    {"GenreData", "id uuid name nameFold nameSort"},
    {"StoreMeta", "key value"},
};

QString textArg(sqlite3_value* value)
{
    const auto* data = static_cast<const char16_t*>(sqlite3_value_text16(value));
    const int bytes = sqlite3_value_bytes16(value);
    return data ? QString::fromUtf16(data, bytes / 2) : QString();
}

void containsFunction(sqlite3_context* context, int, sqlite3_value** args)
{
    // NULL like instr(): a missing field matches neither a search nor its negation.
    if (sqlite3_value_type(args[0]) == SQLITE_NULL || sqlite3_value_type(args[1]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    sqlite3_result_int(context, TextKeys::contains(textArg(args[0]), textArg(args[1])) ? 1 : 0);
}

void sortKeyFunction(sqlite3_context* context, int, sqlite3_value** args)
{
    if (sqlite3_value_type(args[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    const QByteArray key = TextKeys::sortKey(textArg(args[0]));
    sqlite3_result_blob64(context, key.constData(), sqlite3_uint64(key.size()), SQLITE_TRANSIENT);
}

int localizedCollation(void*, int leftBytes, const void* left, int rightBytes, const void* right)
{
    const QString a = QString::fromUtf16(static_cast<const char16_t*>(left), leftBytes / 2);
    const QString b = QString::fromUtf16(static_cast<const char16_t*>(right), rightBytes / 2);
    return TextKeys::compare(a, b);
}

void exec(sqlite3* db, const char* sql)
{
    char* error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        const QString message = error ? QString::fromUtf8(error) : StoreSchema::errorText(db);
        sqlite3_free(error);
        throw StoreError(message, sqlite3_extended_errcode(db));
    }
}

qint64 queryInt(sqlite3* db, const char* sql)
{
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK)
        throw StoreSchema::lastError(db);
    const int rc = sqlite3_step(stmt);
    const qint64 value = rc == SQLITE_ROW ? sqlite3_column_int64(stmt, 0) : 0;
    sqlite3_finalize(stmt);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        throw StoreSchema::lastError(db);
    return value;
}

QString storedCollation(sqlite3* db)
{
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT value FROM StoreMeta WHERE key = ?", -1, &stmt, nullptr) != SQLITE_OK)
        throw StoreSchema::lastError(db);
    sqlite3_bind_text(stmt, 1, collationKey, -1, SQLITE_STATIC);
    QString value;
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW)
        value = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
    sqlite3_finalize(stmt);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        throw StoreSchema::lastError(db);
    return value;
}

void writeCollation(sqlite3* db, const QString& identity)
{
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO StoreMeta(key, value) VALUES(?, ?)", -1, &stmt, nullptr)
        != SQLITE_OK)
        throw StoreSchema::lastError(db);
    const QByteArray value = identity.toUtf8();
    sqlite3_bind_text(stmt, 1, collationKey, -1, SQLITE_STATIC);
    sqlite3_bind_text(stmt, 2, value.constData(), int(value.size()), SQLITE_TRANSIENT);
    const int rc = sqlite3_step(stmt);
    sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE)
        throw StoreSchema::lastError(db);
}

// The first column of a query, in row order; of, when given, is its parameter (a table or index).
QStringList names(sqlite3* db, const char* sql, const char* of = nullptr)
{
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK)
        throw StoreSchema::lastError(db);
    if (of)
        sqlite3_bind_text(stmt, 1, of, -1, SQLITE_STATIC);
    QStringList found;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
        found.append(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0))));
    sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE)
        throw StoreSchema::lastError(db);
    return found;
}

// Reads only: a file that carries this version's number without its tables is another program's.
void checkTables(sqlite3* db)
{
    for (const RequiredTable& table : requiredTables) {
        const QStringList found = names(db, "SELECT name FROM pragma_table_info(?)", table.name);
        if (found.isEmpty())
            throw StoreError(QStringLiteral("The file is not a library store: it has no table %1")
                                 .arg(QLatin1String(table.name)));
        for (const QString& column : QString::fromLatin1(table.columns).split(QLatin1Char(' '))) {
            if (!found.contains(column))
                throw StoreError(QStringLiteral("The file is not a library store: it has no %1.%2")
                                     .arg(QLatin1String(table.name), column));
        }
    }
}

QStringList indexColumns(sqlite3* db, const char* index)
{
    return names(db, "SELECT name FROM pragma_index_info(?) ORDER BY seqno", index);
}

// The order indexes that are missing or have other columns than this version's.
QList<const OrderIndex*> staleOrderIndexes(sqlite3* db)
{
    QList<const OrderIndex*> stale;
    for (const OrderIndex& index : orderIndexes) {
        if (indexColumns(db, index.name).join(QLatin1String(", ")) != QLatin1String(index.columns))
            stale.append(&index);
    }
    return stale;
}

// Within the caller's transaction. Names and columns are this file's constants.
void makeOrderIndexes(sqlite3* db)
{
    for (const OrderIndex* index : staleOrderIndexes(db)) {
        const QByteArray sql = QByteArray("DROP INDEX IF EXISTS ") + index->name + ";\nCREATE INDEX " + index->name
            + " ON " + index->table + "(" + index->columns + ");";
        exec(db, sql.constData());
    }
}

void dropOrderIndexes(sqlite3* db)
{
    for (const OrderIndex& index : orderIndexes)
        exec(db, (QByteArray("DROP INDEX IF EXISTS ") + index.name).constData());
}

// The tables and indexes of this version, in an empty file.
void makeSchema(sqlite3* db)
{
    exec(db, createSql);
    makeOrderIndexes(db);
}

// Within the caller's transaction, on a file whose schema is a part of ours with no rows.
void dropTables(sqlite3* db)
{
    for (const RequiredTable& table : requiredTables)
        exec(db, (QByteArray("DROP TABLE IF EXISTS ") + table.name).constData());
}

// Each object of the file's schema as "type name sql" (no sql for SQLite's own indexes).
QStringList schemaObjects(sqlite3* db)
{
    return names(db, "SELECT type || ' ' || name || ' ' || ifnull(sql, '') FROM sqlite_schema");
}

// The objects of a store made by this version.
const QStringList& ownSchemaObjects()
{
    static const QStringList objects = [] {
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
            const StoreError error = StoreSchema::lastError(db);
            sqlite3_close(db);
            throw error;
        }
        try {
            makeSchema(db);
            QStringList made = schemaObjects(db);
            sqlite3_close(db);
            return made;
        } catch (...) {
            sqlite3_close(db);
            throw;
        }
    }();
    return objects;
}

// Runs fn inside one write transaction, rolling back when it throws.
template <typename F>
void inTransaction(sqlite3* db, F&& fn)
{
    exec(db, "BEGIN IMMEDIATE");
    try {
        fn();
        exec(db, "COMMIT");
    } catch (...) {
        if (!sqlite3_get_autocommit(db))
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

} // namespace

namespace StoreSchema {

QString versionText(int userVersion)
{
    return QStringLiteral("%1.%2.%3").arg(userVersion / 10000).arg(userVersion / 100 % 100).arg(userVersion % 100);
}

QString errorText(sqlite3* db)
{
    return db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory");
}

StoreError lastError(sqlite3* db)
{
    return StoreError(errorText(db), db ? sqlite3_extended_errcode(db) : SQLITE_NOMEM);
}

sqlite3* openConnection(const QString& filePath, Connection kind)
{
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX;
    if (kind == Connection::Setup)
        flags |= SQLITE_OPEN_CREATE;
    sqlite3* db = nullptr;
    if (const int rc = sqlite3_open_v2(filePath.toUtf8().constData(), &db, flags, nullptr); rc != SQLITE_OK) {
        const QString message = errorText(db);
        sqlite3_close(db);
        throw StoreError(QStringLiteral("%1: %2").arg(message, filePath), rc);
    }
    try {
        // SQLite falls back to reading a file that it may not write; every save would then fail.
        if (sqlite3_db_readonly(db, "main") == 1)
            throw StoreError(QStringLiteral("The store file is read-only"), SQLITE_READONLY);
        sqlite3_extended_result_codes(db, 1);
        sqlite3_busy_timeout(db, busyTimeoutMs);
        const int textFlags = SQLITE_UTF16 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
        if (sqlite3_create_function_v2(db, "bramlow_contains", 2, textFlags, nullptr, containsFunction, nullptr,
                                       nullptr, nullptr)
                != SQLITE_OK
            || sqlite3_create_function_v2(db, "bramlow_sortkey", 1, textFlags, nullptr, sortKeyFunction, nullptr,
                                          nullptr, nullptr)
                != SQLITE_OK
            || sqlite3_create_collation_v2(db, "LOCALIZED", SQLITE_UTF16, nullptr, localizedCollation, nullptr)
                != SQLITE_OK)
            throw lastError(db);
        exec(db, "PRAGMA foreign_keys = ON; PRAGMA synchronous = NORMAL;");
        if (kind == Connection::Context)
            exec(db, "PRAGMA journal_mode = WAL;");
    } catch (const StoreError& error) {
        sqlite3_close(db);
        throw StoreError(QStringLiteral("%1: %2").arg(error.message, filePath), error.code);
    }
    return db;
}

bool lacksSchema(sqlite3* db)
{
    if (queryInt(db, "PRAGMA user_version") != 0)
        return false;
    const QStringList& own = ownSchemaObjects();
    for (const QString& object : schemaObjects(db)) {
        if (!own.contains(object))
            return false;
    }
    // Our tables only, so their names are this file's constants.
    for (const RequiredTable& table : requiredTables) {
        if (!names(db, "SELECT name FROM pragma_table_info(?)", table.name).isEmpty()
            && queryInt(db, (QByteArray("SELECT EXISTS (SELECT 1 FROM ") + table.name + ")").constData()) != 0)
            return false;
    }
    return true;
}

void prepareFile(sqlite3* db)
{
    // Read-only checks first: a foreign file must come out of this unchanged.
    const qint64 fileVersion = queryInt(db, "PRAGMA user_version");
    const auto holdsOtherData = [] {
        return StoreError(QStringLiteral("The file is not a library store: it holds other data"));
    };
    if (fileVersion == 0) {
        if (!lacksSchema(db))
            throw holdsOtherData();
        exec(db, "PRAGMA journal_mode = WAL;");
        inTransaction(db, [&] {
            // Another process may have created the schema meanwhile.
            if (queryInt(db, "PRAGMA user_version") != 0)
                return;
            if (!lacksSchema(db))
                throw holdsOtherData();
            // What a stopped first open made is empty: made again whole.
            dropTables(db);
            makeSchema(db);
            writeCollation(db, TextKeys::collationIdentity());
        });
    } else if (fileVersion != version) {
        throw StoreError(QStringLiteral("The library store has schema version %1; this program reads version %2")
                             .arg(versionText(int(fileVersion)), versionText(version)));
    } else {
        checkTables(db);
        exec(db, "PRAGMA journal_mode = WAL;");
    }
    if (queryInt(db, "PRAGMA user_version") != version)
        throw StoreError(QStringLiteral("The library store was changed while it was opened"));

    // Sort keys follow the collation of the user's locale; recompute them when it has changed.
    // Older stores get the columns and indexes of this version. All in one transaction; the
    // checks are read again inside it, as another process may have upgraded the file meanwhile.
    const QString identity = TextKeys::collationIdentity();
    const auto lacksLinkSorts = [&] {
        return queryInt(db, "SELECT count(*) FROM pragma_table_info('TrackData') WHERE name = 'artistSort'") == 0;
    };
    const auto needsResort = [&] { return lacksLinkSorts() || storedCollation(db) != identity; };
    if (needsResort() || !staleOrderIndexes(db).isEmpty()) {
        inTransaction(db, [&] {
            if (needsResort()) {
                // Indexes are built faster afresh than kept up through an update of every row.
                dropOrderIndexes(db);
                if (lacksLinkSorts())
                    exec(db, addLinkSortsSql);
                exec(db, resortSql);
                writeCollation(db, identity);
            }
            makeOrderIndexes(db);
        });
    }
}

} // namespace StoreSchema
