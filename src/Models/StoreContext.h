#pragma once

#include "Models/PersistentId.h"
#include "Models/StoreStatement.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QVariantList>

#include <functional>
#include <memory>
#include <variant>

class RecordStore;
class TrackData;
class AlbumData;
class ArtistData;
class GenreData;
struct sqlite3;

// What a typed fetch or count selects. All SQL parts are fixed text written by the caller, never
// user text: every value goes into `bindings` (positional ? parameters, in order of appearance
// in join, where). Columns are referred to through the record's table name, e.g.
// "TrackData.artist"; a join must match at most one row per record (a to-one link).
struct StoreFetch
{
    QString join;          // e.g. "LEFT JOIN ArtistData AS a ON a.id = TrackData.artist"
    QString where;         // e.g. "TrackData.artist IN (SELECT value FROM json_each(?))"
    QVariantList bindings;
    QString orderBy;       // e.g. "a.nameSort, TrackData.id"

    // A selection as one bindable value: the JSON array of the rows, for json_each(?).
    static QString rowsJson(const QList<qint64>& rows);
    // The rows of the ids of one record type (ids of other types are left out).
    static QString rowsJson(const QSet<PersistentId>& ids, PersistentId::Entity entity);
};

using StoreRecord = std::variant<std::monostate, std::shared_ptr<TrackData>, std::shared_ptr<AlbumData>,
                                 std::shared_ptr<ArtistData>, std::shared_ptr<GenreData>>;

// A working context on the store: its own SQLite connection, statement cache and pending inserts.
// One per service; used only on that service's thread (it may be created on another).
// What one context saves is seen by the next fetch, count or lookup of every other context.
class StoreContext
{
public:
    explicit StoreContext(std::shared_ptr<RecordStore> store); // throws StoreError
    ~StoreContext();
    StoreContext(const StoreContext&) = delete;
    StoreContext& operator=(const StoreContext&) = delete;

    // Prepares fixed SQL text (cached per context). Values are bound, never spliced in.
    StoreStatement prepare(const char* sql);
    StoreStatement prepare(const QByteArray& sql);

    // Every record of type R that satisfies fetch.where, ordered by fetch.orderBy
    // (store order, by row, when none is given). R: TrackData, AlbumData, ArtistData, GenreData.
    template <class R>
    QList<std::shared_ptr<R>> fetch(const StoreFetch& fetch = {});
    template <class R>
    qint64 count(const StoreFetch& fetch = {});

    // Adds a new record to the context; it is written at the next save(). Records it links to
    // that are not stored yet are written with it. Inserting a stored record does nothing.
    void insert(const std::shared_ptr<TrackData>& record);
    void insert(const std::shared_ptr<AlbumData>& record);
    void insert(const std::shared_ptr<ArtistData>& record);
    void insert(const std::shared_ptr<GenreData>& record);
    bool hasChanges() const { return !m_pending.isEmpty(); }

    // Writes every pending insert in one transaction, or in a savepoint of the transaction that
    // the caller has begun on this context; the records get their PersistentId. On failure rolls
    // back what this save wrote, clears what was pending (those records stay unstored) and throws.
    void save();
    // True while a transaction is open on this context's connection.
    bool inTransaction() const;

    // The record with this identity, of its own type, or monostate when there is none.
    StoreRecord lookup(const PersistentId& id);
    // The record with this identity when it is of type R, else null.
    template <class R>
    std::shared_ptr<R> record(const PersistentId& id);

private:
    friend class AlbumData;
    friend class ArtistData;
    friend class GenreData;
    struct CachedStatement;

    // Pending tracks that link to the record as artist, album or genre.
    QList<std::shared_ptr<TrackData>> pendingTracksLinking(const void* record) const;
    template <class R>
    static std::shared_ptr<R> readRow(const StoreStatement& statement);
    template <class R>
    void insertRecord(const std::shared_ptr<R>& record);
    void exec(const char* sql);
    void write(const std::shared_ptr<TrackData>& r, QList<std::function<void()>>& undo);
    void write(const std::shared_ptr<AlbumData>& r, QList<std::function<void()>>& undo);
    void write(const std::shared_ptr<ArtistData>& r, QList<std::function<void()>>& undo);
    void write(const std::shared_ptr<GenreData>& r, QList<std::function<void()>>& undo);
    template <typename Named>
    void writeNamed(const std::shared_ptr<Named>& r, const char* insertSql, QList<std::function<void()>>& undo);

    std::shared_ptr<RecordStore> m_store;
    sqlite3* m_db = nullptr;
    QHash<QByteArray, CachedStatement*> m_statements;
    QList<StoreRecord> m_pending;
};
