/*
 * Gives one service its own SQLite connection on the shared store, with a cache of prepared
 * statements keyed by their SQL text. Reads build a SELECT from a StoreFetch (join, where, order
 * and bindings) and turn each row into a new record object, with links held as row numbers. New
 * records are queued by insert and written only by save, in one transaction or in a savepoint of
 * the caller's transaction. Writing a record first writes any new record it links to, so the
 * stored links get real rows. On failure, each row handed out during the save is taken back.
 */
#include "Models/StoreContext.h"

#include "Lib/TextKeys.h"
#include "Models/AlbumData.h"
#include "Models/ArtistData.h"
#include "Models/GenreData.h"
#include "Models/RecordStore.h"
#include "Models/StoreError.h"
#include "Models/StoreSchema.h"
#include "Models/TrackData.h"

#include <sqlite3.h>

#include <algorithm>

// A prepared statement kept for reuse. The StoreStatement that holds it is given a pointer to
// inUse, and while the flag is set, a second prepare of the same SQL gets a separate statement.
struct StoreContext::CachedStatement
{
    sqlite3_stmt* stmt = nullptr;
    bool inUse = false;
};

namespace {

// Maps each record type to its table, its PersistentId entity and its column list. The order of
// the columns is the index order that readRow reads.
template <class R>
struct RecordSql;

template <>
struct RecordSql<TrackData>
{
    static constexpr const char* table = "TrackData";
    static constexpr PersistentId::Entity entity = PersistentId::Entity::Track;
    static constexpr const char* columns =
        "TrackData.id, TrackData.uuid, TrackData.filePath, TrackData.title, TrackData.artist, "
        "TrackData.composer, TrackData.album, TrackData.albumArtist, TrackData.trackNumber, "
        "TrackData.trackTotal, TrackData.discNumber, TrackData.discTotal, TrackData.duration, "
        "TrackData.bpm, TrackData.sampleRate, TrackData.releaseDate, TrackData.comment, TrackData.genre";
};

template <>
struct RecordSql<AlbumData>
{
    static constexpr const char* table = "AlbumData";
    static constexpr PersistentId::Entity entity = PersistentId::Entity::Album;
    static constexpr const char* columns =
        "AlbumData.id, AlbumData.uuid, AlbumData.title, AlbumData.albumArtist, AlbumData.compilation";
};

template <>
struct RecordSql<ArtistData>
{
    static constexpr const char* table = "ArtistData";
    static constexpr PersistentId::Entity entity = PersistentId::Entity::Artist;
    static constexpr const char* columns = "ArtistData.id, ArtistData.uuid, ArtistData.name";
};

template <>
struct RecordSql<GenreData>
{
    static constexpr const char* table = "GenreData";
    static constexpr PersistentId::Entity entity = PersistentId::Entity::Genre;
    static constexpr const char* columns = "GenreData.id, GenreData.uuid, GenreData.name";
};

// Builds "SELECT what FROM table", then join, WHERE and ORDER BY when present. For example, an
// empty fetch for ArtistData with ordered set gives "... FROM ArtistData ORDER BY ArtistData.id".
// join, where and orderBy go in as SQL text; values reach the query only through the bindings.
QByteArray selectSql(const char* what, const char* table, const StoreFetch& fetch, bool ordered)
{
    QByteArray sql = QByteArray("SELECT ") + what + " FROM " + table;
    if (!fetch.join.isEmpty())
        sql += ' ' + fetch.join.toUtf8();
    if (!fetch.where.isEmpty())
        sql += " WHERE " + fetch.where.toUtf8();
    if (ordered) {
        sql += " ORDER BY ";
        sql += fetch.orderBy.isEmpty() ? QByteArray(table) + ".id" : fetch.orderBy.toUtf8();
    }
    return sql;
}

void bindAll(StoreStatement& statement, const QVariantList& bindings)
{
    // SQLite parameters count from 1, so bindings[i] goes to parameter i+1.
    for (int i = 0; i < bindings.size(); ++i)
        statement.bind(i + 1, bindings.at(i));
}

// A NULL link column becomes row 0, which linkRow reads as no link.
qint64 rowOf(const std::optional<qint64>& row)
{
    return row.value_or(0);
}

} // namespace

// Writes the rows as a JSON array text. For example, {3, 7} gives "[3,7]", and an empty list gives
// "[]".
QString StoreFetch::rowsJson(const QList<qint64>& rows)
{
    QString json = QStringLiteral("[");
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (i)
            json += QLatin1Char(',');
        json += QString::number(rows.at(i));
    }
    return json + QLatin1Char(']');
}

// Rows of other entities are dropped. The rest are sorted because QSet has no fixed order, so the
// same set always gives the same text.
QString StoreFetch::rowsJson(const QSet<PersistentId>& ids, PersistentId::Entity entity)
{
    QList<qint64> rows;
    rows.reserve(ids.size());
    for (const PersistentId& id : ids) {
        if (id.entity == entity)
            rows.append(id.row);
    }
    std::sort(rows.begin(), rows.end());
    return rowsJson(rows);
}

StoreContext::StoreContext(std::shared_ptr<RecordStore> store) : m_store(std::move(store))
{
    if (!m_store)
        throw StoreError(QStringLiteral("No store to open a context on"));
    m_db = StoreSchema::openConnection(m_store->filePath(), StoreSchema::Connection::Context);
}

StoreContext::~StoreContext()
{
    // Every cached statement is finalized before the connection is closed; SQLite refuses to close
    // a connection that still has unfinalized statements.
    for (CachedStatement* cached : std::as_const(m_statements)) {
        sqlite3_finalize(cached->stmt);
        delete cached;
    }
    sqlite3_close(m_db);
}

StoreStatement StoreContext::prepare(const char* sql)
{
    return prepare(QByteArray(sql));
}

StoreStatement StoreContext::prepare(const QByteArray& sql)
{
    // value() returns null when this SQL has not been prepared on this connection yet.
    CachedStatement* cached = m_statements.value(sql);
    if (cached && !cached->inUse) {
        cached->inUse = true;
        return StoreStatement(cached->stmt, &cached->inUse);
    }
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    // Only the first preparation of a given SQL is marked persistent, since only that one stays in
    // the cache.
    const unsigned flags = cached ? 0 : SQLITE_PREPARE_PERSISTENT;
    if (sqlite3_prepare_v3(m_db, sql.constData(), int(sql.size()), flags, &stmt, &tail) != SQLITE_OK) {
        const StoreError error = StoreSchema::lastError(m_db);
        sqlite3_finalize(stmt);
        throw error;
    }
    // Exactly one statement: anything after it would otherwise be dropped silently.
    const QByteArray rest = tail ? QByteArray(tail, sql.constData() + sql.size() - tail).trimmed() : QByteArray();
    // SQLite gives no statement for empty or comment-only SQL; only trailing whitespace or one
    // semicolon may follow the statement.
    if (!stmt || (!rest.isEmpty() && rest != ";")) {
        sqlite3_finalize(stmt);
        throw StoreError(QStringLiteral("Not a single SQL statement: %1").arg(QString::fromUtf8(sql)));
    }
    if (cached) // the cached one is being stepped (nested use): hand out a one-off statement
        return StoreStatement(stmt, nullptr);
    // The new cache entry starts in use, because it is handed out right away.
    cached = new CachedStatement{stmt, true};
    m_statements.insert(sql, cached);
    return StoreStatement(stmt, &cached->inUse);
}

void StoreContext::exec(const char* sql)
{
    prepare(sql).exec();
}

// ---- reading ----

template <>
std::shared_ptr<TrackData> StoreContext::readRow<TrackData>(const StoreStatement& s)
{
    // Column indexes follow RecordSql<TrackData>::columns. uuid and filePath are read as required
    // values; the link columns become rows, and 0 means none.
    std::shared_ptr<TrackData> r(new TrackData());
    r->m_row = s.int64(0);
    r->uuid = s.uuid(1);
    r->filePath = s.text(2);
    r->title = s.optText(3);
    r->m_artistRow = rowOf(s.optInt64(4));
    r->composer = s.optText(5);
    r->m_albumRow = rowOf(s.optInt64(6));
    r->m_albumArtistRow = rowOf(s.optInt64(7));
    r->trackNumber = s.optInt64(8);
    r->trackTotal = s.optInt64(9);
    r->discNumber = s.optInt64(10);
    r->discTotal = s.optInt64(11);
    r->duration = s.optReal(12);
    r->bpm = s.optInt64(13);
    r->sampleRate = s.optReal(14);
    r->releaseDate = s.optText(15);
    r->comment = s.optText(16);
    r->m_genreRow = rowOf(s.optInt64(17));
    return r;
}

template <>
std::shared_ptr<AlbumData> StoreContext::readRow<AlbumData>(const StoreStatement& s)
{
    std::shared_ptr<AlbumData> r(new AlbumData());
    r->m_row = s.int64(0);
    r->uuid = s.uuid(1);
    r->title = s.text(2);
    r->m_albumArtistRow = rowOf(s.optInt64(3));
    // compilation is stored as an integer, and any nonzero value reads as true.
    r->compilation = s.int64(4) != 0;
    return r;
}

template <>
std::shared_ptr<ArtistData> StoreContext::readRow<ArtistData>(const StoreStatement& s)
{
    std::shared_ptr<ArtistData> r(new ArtistData());
    r->m_row = s.int64(0);
    r->uuid = s.uuid(1);
    r->name = s.text(2);
    return r;
}

template <>
std::shared_ptr<GenreData> StoreContext::readRow<GenreData>(const StoreStatement& s)
{
    std::shared_ptr<GenreData> r(new GenreData());
    r->m_row = s.int64(0);
    r->uuid = s.uuid(1);
    r->name = s.text(2);
    return r;
}

template <class R>
QList<std::shared_ptr<R>> StoreContext::fetch(const StoreFetch& fetch)
{
    // fetch always orders its results, by orderBy or else by id, so the same query returns rows in
    // the same order.
    StoreStatement s = prepare(selectSql(RecordSql<R>::columns, RecordSql<R>::table, fetch, true));
    bindAll(s, fetch.bindings);
    QList<std::shared_ptr<R>> records;
    while (s.step())
        records.append(readRow<R>(s));
    return records;
}

template <class R>
qint64 StoreContext::count(const StoreFetch& fetch)
{
    StoreStatement s = prepare(selectSql("count(*)", RecordSql<R>::table, fetch, false));
    bindAll(s, fetch.bindings);
    // A query that returns no row gives 0. Only one step is taken, so the statement is reset to
    // finish it; fetch instead steps until the rows run out.
    const qint64 n = s.step() ? s.int64(0) : 0;
    s.reset();
    return n;
}

template <class R>
std::shared_ptr<R> StoreContext::record(const PersistentId& id)
{
    // Rows of 0 or below, and ids of another entity, return null without a query.
    if (id.row <= 0 || id.entity != RecordSql<R>::entity)
        return nullptr;
    StoreFetch byRow;
    byRow.where = QString::fromLatin1(RecordSql<R>::table) + QStringLiteral(".id = ?");
    byRow.bindings = {id.row};
    const QList<std::shared_ptr<R>> found = fetch<R>(byRow);
    return found.isEmpty() ? nullptr : found.first();
}

template QList<std::shared_ptr<TrackData>> StoreContext::fetch<TrackData>(const StoreFetch&);
template QList<std::shared_ptr<AlbumData>> StoreContext::fetch<AlbumData>(const StoreFetch&);
template QList<std::shared_ptr<ArtistData>> StoreContext::fetch<ArtistData>(const StoreFetch&);
template QList<std::shared_ptr<GenreData>> StoreContext::fetch<GenreData>(const StoreFetch&);
template qint64 StoreContext::count<TrackData>(const StoreFetch&);
template qint64 StoreContext::count<AlbumData>(const StoreFetch&);
template qint64 StoreContext::count<ArtistData>(const StoreFetch&);
template qint64 StoreContext::count<GenreData>(const StoreFetch&);
template std::shared_ptr<TrackData> StoreContext::record<TrackData>(const PersistentId&);
template std::shared_ptr<AlbumData> StoreContext::record<AlbumData>(const PersistentId&);
template std::shared_ptr<ArtistData> StoreContext::record<ArtistData>(const PersistentId&);
template std::shared_ptr<GenreData> StoreContext::record<GenreData>(const PersistentId&);

StoreRecord StoreContext::lookup(const PersistentId& id)
{
    switch (id.entity) {
    case PersistentId::Entity::Track:
        if (auto r = record<TrackData>(id))
            return r;
        break;
    case PersistentId::Entity::Album:
        if (auto r = record<AlbumData>(id))
            return r;
        break;
    case PersistentId::Entity::Artist:
        if (auto r = record<ArtistData>(id))
            return r;
        break;
    case PersistentId::Entity::Genre:
        if (auto r = record<GenreData>(id))
            return r;
        break;
    }
    // Reached for an id whose row was not found, or whose entity matches none of the cases.
    return std::monostate{};
}

// Finds queued tracks whose artist, album or genre link is the given object, compared by address
// only.
QList<std::shared_ptr<TrackData>> StoreContext::pendingTracksLinking(const void* linked) const
{
    QList<std::shared_ptr<TrackData>> tracks;
    for (const StoreRecord& pending : m_pending) {
        if (const auto* track = std::get_if<std::shared_ptr<TrackData>>(&pending)) {
            const TrackData& t = **track;
            if (t.m_artist.get() == linked || t.m_album.get() == linked || t.m_genre.get() == linked)
                tracks.append(*track);
        }
    }
    return tracks;
}

// ---- writing ----

template <class R>
void StoreContext::insertRecord(const std::shared_ptr<R>& record)
{
    // Null records and records that already have a row are not queued. The same object queued
    // again, compared by pointer, stays once in its first place.
    if (!record || record->m_row != 0)
        return;
    for (const StoreRecord& pending : std::as_const(m_pending)) {
        if (const auto* same = std::get_if<std::shared_ptr<R>>(&pending); same && *same == record)
            return;
    }
    m_pending.append(record);
}

void StoreContext::insert(const std::shared_ptr<TrackData>& record)
{
    insertRecord(record);
}

void StoreContext::insert(const std::shared_ptr<AlbumData>& record)
{
    if (!record)
        return;
    insertRecord(record);
    // Tracks handed to the album's constructor join it now.
    const QList<std::shared_ptr<TrackData>> tracks = std::exchange(record->m_initialTracks, {});
    for (const std::shared_ptr<TrackData>& track : tracks) {
        if (!track)
            continue;
        // A track takes this album only when it is not stored yet and has no album link of either
        // kind. It is queued after the album.
        if (!track->m_album && track->m_albumRow == 0 && track->m_row == 0)
            track->m_album = record;
        insertRecord(track);
    }
}

void StoreContext::insert(const std::shared_ptr<ArtistData>& record)
{
    insertRecord(record);
}

void StoreContext::insert(const std::shared_ptr<GenreData>& record)
{
    insertRecord(record);
}

namespace {

// The row to store for a link: the linked record's (written first when new) or the read one.
template <class L, class Write>
std::optional<qint64> linkRow(const std::shared_ptr<L>& linked, qint64 readRow, Write&& write)
{
    // A new linked record is written first, so its row can be stored. For example, a new artist
    // that gets row 5 gives 5. A link that was only read gives its stored row, and having neither
    // gives NULL.
    if (linked) {
        if (linked->persistentId().row == 0)
            write(linked);
        return linked->persistentId().row;
    }
    if (readRow != 0)
        return readRow;
    return std::nullopt;
}

} // namespace

template <typename Named>
void StoreContext::writeNamed(const std::shared_ptr<Named>& r, const char* insertSql,
                              QList<std::function<void()>>& undo)
{
    // Records that are already stored are skipped, so a record linked from several queued ones is
    // written only once.
    if (r->m_row != 0)
        return;
    StoreStatement s = prepare(insertSql);
    // The UUID is stored upper case without braces. Fold and sort keys derived by TextKeys are
    // stored next to the name.
    s.bind(1, r->uuid.toString(QUuid::WithoutBraces).toUpper())
        .bind(2, r->name)
        .bind(3, TextKeys::fold(r->name))
        .bind(4, TextKeys::sortKey(r->name))
        .exec();
    // The new row goes into the record right away, and the undo entry resets it to 0 if the save
    // fails later.
    r->m_row = sqlite3_last_insert_rowid(m_db);
    undo.append([r] { r->m_row = 0; });
}

void StoreContext::write(const std::shared_ptr<ArtistData>& r, QList<std::function<void()>>& undo)
{
    writeNamed(r, "INSERT INTO ArtistData(uuid, name, nameFold, nameSort) VALUES(?, ?, ?, ?)", undo);
}

void StoreContext::write(const std::shared_ptr<GenreData>& r, QList<std::function<void()>>& undo)
{
    writeNamed(r, "INSERT INTO GenreData(uuid, name, nameFold, nameSort) VALUES(?, ?, ?, ?)", undo);
}

void StoreContext::write(const std::shared_ptr<AlbumData>& r, QList<std::function<void()>>& undo)
{
    if (r->m_row != 0)
        return;
    // A generic lambda, so that linkRow can call the write overload for whichever type is linked.
    const auto writeLinked = [&](const auto& linked) { write(linked, undo); };
    const std::optional<qint64> albumArtist = linkRow(r->m_albumArtist, r->m_albumArtistRow, writeLinked);
    StoreStatement s = prepare("INSERT INTO AlbumData(uuid, title, titleFold, titleSort, albumArtist, compilation) "
                               "VALUES(?, ?, ?, ?, ?, ?)");
    s.bind(1, r->uuid.toString(QUuid::WithoutBraces).toUpper())
        .bind(2, r->title)
        .bind(3, TextKeys::fold(r->title))
        .bind(4, TextKeys::sortKey(r->title))
        .bind(5, albumArtist)
        .bind(6, qint64(r->compilation ? 1 : 0))
        .exec();
    r->m_row = sqlite3_last_insert_rowid(m_db);
    undo.append([r] { r->m_row = 0; });
}

void StoreContext::write(const std::shared_ptr<TrackData>& r, QList<std::function<void()>>& undo)
{
    if (r->m_row != 0)
        return;
    const auto writeLinked = [&](const auto& linked) { write(linked, undo); };
    const std::optional<qint64> artist = linkRow(r->m_artist, r->m_artistRow, writeLinked);
    const std::optional<qint64> album = linkRow(r->m_album, r->m_albumRow, writeLinked);
    const std::optional<qint64> albumArtist = linkRow(r->m_albumArtist, r->m_albumArtistRow, writeLinked);
    const std::optional<qint64> genre = linkRow(r->m_genre, r->m_genreRow, writeLinked);
    // artistSort and albumSort are copied in the same statement from the linked rows, through ?6
    // and ?8. Links are written first so that these subqueries find the rows; a NULL link gives a
    // NULL sort key.
    StoreStatement s = prepare(
        "INSERT INTO TrackData(uuid, filePath, title, titleFold, titleSort, artist, composer, album, albumArtist, "
        "trackNumber, trackTotal, discNumber, discTotal, duration, bpm, sampleRate, releaseDate, comment, genre, "
        "artistSort, albumSort) "
        "VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
        "(SELECT nameSort FROM ArtistData WHERE id = ?6), (SELECT titleSort FROM AlbumData WHERE id = ?8))");
    s.bind(1, r->uuid.toString(QUuid::WithoutBraces).toUpper()).bind(2, r->filePath).bind(3, r->title);
    // A track without a title stores NULL fold and sort keys.
    if (r->title)
        s.bind(4, TextKeys::fold(*r->title)).bind(5, TextKeys::sortKey(*r->title));
    else
        s.bind(4, std::nullopt).bind(5, std::nullopt);
    s.bind(6, artist)
        .bind(7, r->composer)
        .bind(8, album)
        .bind(9, albumArtist)
        .bind(10, r->trackNumber)
        .bind(11, r->trackTotal)
        .bind(12, r->discNumber)
        .bind(13, r->discTotal)
        .bind(14, r->duration)
        .bind(15, r->bpm)
        .bind(16, r->sampleRate)
        .bind(17, r->releaseDate)
        .bind(18, r->comment)
        .bind(19, genre)
        .exec();
    r->m_row = sqlite3_last_insert_rowid(m_db);
    undo.append([r] { r->m_row = 0; });
}

bool StoreContext::inTransaction() const
{
    // SQLite leaves autocommit mode only while a transaction is open.
    return !sqlite3_get_autocommit(m_db);
}

void StoreContext::save()
{
    if (m_pending.isEmpty())
        return;
    // The queue is emptied before writing, so after a failed save its records are no longer
    // queued.
    const QList<StoreRecord> pending = std::exchange(m_pending, {});
    QList<std::function<void()>> undo;
    // Inside a transaction of the caller's, the save is a savepoint of it.
    const bool nested = inTransaction();
    try {
        // BEGIN IMMEDIATE takes the write lock at the start, rather than at the first insert.
        exec(nested ? "SAVEPOINT save" : "BEGIN IMMEDIATE");
        for (const StoreRecord& record : pending) {
            std::visit(
                [&](const auto& r) {
                    // Empty entries in the queue are skipped.
                    if constexpr (!std::is_same_v<std::decay_t<decltype(r)>, std::monostate>)
                        write(r, undo);
                },
                record);
        }
        exec(nested ? "RELEASE save" : "COMMIT");
    } catch (...) {
        // Some failures (a full disk, an I/O error) end the whole transaction on their own.
        if (nested && inTransaction()) {
            // ROLLBACK TO undoes the writes but keeps the savepoint, so RELEASE removes it; the
            // caller's transaction stays open. The results of these calls are ignored, so the
            // first exception is the one thrown on.
            sqlite3_exec(m_db, "ROLLBACK TO save", nullptr, nullptr, nullptr);
            sqlite3_exec(m_db, "RELEASE save", nullptr, nullptr, nullptr);
        } else if (!nested && inTransaction()) {
            // ROLLBACK runs only while the transaction is still open, since a failure can already
            // have ended it.
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        }
        // Nothing of this save is stored: the records lose the rows they were given.
        for (const auto& restore : undo)
            restore();
        // The first exception is thrown on to the caller.
        throw;
    }
}
