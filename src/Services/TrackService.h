#pragma once

#include "Lib/AppLogger.h"
#include "Lib/SerialExecutor.h"
#include "Models/StoreContext.h"

#include <QElapsedTimer>
#include <QFuture>
#include <QHash>
#include <QString>
#include <QStringList>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

class RecordStore;
class TagFile;
class TrackData;
class AlbumData;
class ArtistData;
class GenreData;

// Raised when the tag reader cannot open a file (missing, unreadable, unknown or damaged format).
struct TagReadError : std::exception
{
    QString path;
    QString message;

    explicit TagReadError(QString filePath);
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    QByteArray m_utf8;
};

// Turns one audio file into one stored track record; the only writer of the library store.
// Its operations run one at a time on its own thread, and each imports a file without
// interruption, so a record created for one file is found by the next file's lookups.
// Returned records belong to this service's context: read their plain attributes only.
class TrackService
{
public:
    // Opens the tag file of a path; null when it cannot be read.
    using TagReader = std::function<std::shared_ptr<TagFile>(const QString& path)>;

    explicit TrackService(std::shared_ptr<RecordStore> store); // throws StoreError
    ~TrackService();

    // True when a track record holds exactly this path.
    QFuture<bool> findExistingTrackWithPath(const QString& path);

    // The record with exactly this key (case-sensitive), created and saved when missing;
    // null for an absent or empty key, which creates nothing.
    QFuture<std::shared_ptr<ArtistData>> findOrCreateArtist(const std::optional<QString>& name);
    QFuture<std::shared_ptr<AlbumData>> findOrCreateAlbum(const std::optional<QString>& title);
    QFuture<std::shared_ptr<GenreData>> findOrCreateGenre(const std::optional<QString>& name);

    // Imports one file: a stored path is skipped (logged "Skipping <path>", file not opened);
    // otherwise the tags are read, the linked records found or created, and the track record
    // inserted and saved. Fails with TagReadError when the file cannot be read and with
    // StoreError when the track's save fails.
    QFuture<void> trackFromFile(const QString& path);

    // As above, reading tags through `reader` (called on this service's thread only when the
    // path is not stored). Lets a caller hand in tags it read ahead.
    QFuture<void> trackFromFile(const QString& path, TagReader reader);

    // Imports the files of a run one after another in list order, each exactly as trackFromFile
    // does, in jobs of a few files so that other calls still get their turn. Consecutive saves
    // share one store transaction, each save a savepoint of it (a failed save takes back only its
    // own records); the transaction is committed at least every 100 ms, before waiting for a tag
    // read, and before the last file is reported, so other contexts see the records at those
    // commits and an interruption loses at most the last 100 ms of records.
    // The tag file of the file at an index (null when it cannot be read), or none when it is not
    // read within `wait`.
    using IndexedTagReader =
        std::function<std::optional<std::shared_ptr<TagFile>>(qsizetype index, std::chrono::milliseconds wait)>;
    using FileFinished = std::function<bool(qsizetype index, std::exception_ptr failure)>;
    struct FileBatch
    {
        QStringList paths;
        // Paths that the caller knows to be stored already (skipped without a lookup); may be empty.
        std::function<bool(qsizetype index)> isStored;
        // The tag file of the file at an index, called only for files that are not stored.
        IndexedTagReader read;
        // Called on this service's thread after each file, with its failure (TagReadError,
        // StoreError) or null; answers whether to go on. Once it answers false, the files after
        // that one are neither imported nor reported.
        FileFinished finished;
    };
    void trackFromFiles(FileBatch batch);

    // Drops the queued work, imports included, waits for the job that is running and commits
    // what it saved; later calls do nothing. For quitting during an import.
    void stop();

private:
    bool hasTrack(const QString& path);
    std::shared_ptr<ArtistData> artistNamed(const std::optional<QString>& name);
    std::shared_ptr<AlbumData> albumTitled(const std::optional<QString>& title);
    std::shared_ptr<GenreData> genreNamed(const std::optional<QString>& name);
    // The record whose key column equals `key` exactly, else a new one made from it and saved;
    // none for an absent or empty key.
    template <typename Record, typename Make>
    std::shared_ptr<Record> findOrCreate(const std::optional<QString>& key, const char* keyColumn,
                                         QHash<QString, std::shared_ptr<Record>>& known, Make make);
    void importFile(const QString& path, const TagReader& reader, bool knownStored = false);
    // Lookups share one read transaction until the next save or the end of the job: only this
    // service writes, so the snapshot is never stale. During a run, lookups and saves share one
    // write transaction instead.
    void beginRead();
    void endTransaction();
    // Commits the run's write transaction, if one is open. Throws StoreError.
    void commitWrites();
    // After a failure: forgets a transaction that the store has ended on its own, and with it the
    // records it held.
    void noteTransactionState();
    void forgetUncommitted();
    void save();
    template <typename F>
    auto job(F&& work);

    enum class Transaction { None, Read, Write };

    AppLogger m_logger;
    StoreContext m_context;
    Transaction m_transaction = Transaction::None;
    bool m_inRun = false;         // a run's job is being executed
    QElapsedTimer m_writeStarted; // when the open write transaction began
    // Records found or created by key; a stored record is never changed or deleted.
    QHash<QString, std::shared_ptr<ArtistData>> m_artists;
    QHash<QString, std::shared_ptr<AlbumData>> m_albums;
    QHash<QString, std::shared_ptr<GenreData>> m_genres;
    SerialExecutor m_executor{"TrackService"};
};
