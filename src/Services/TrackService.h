#pragma once

#include "Lib/AppLogger.h"
#include "Lib/SerialExecutor.h"
#include "Models/StoreContext.h"

#include <QFuture>
#include <QString>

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

    // Imports the files one after another in list order, each exactly as trackFromFile does,
    // in jobs of a few files so that other calls still get their turn. `read` gives the tag file
    // of the file at an index; `finished` is called on this service's thread after each file,
    // with its failure (TagReadError, StoreError) or null, and answers whether to go on: once it
    // answers false, the files after that one are neither imported nor reported.
    using IndexedTagReader = std::function<std::shared_ptr<TagFile>(qsizetype index)>;
    using FileFinished = std::function<bool(qsizetype index, std::exception_ptr failure)>;
    void trackFromFiles(const QStringList& paths, IndexedTagReader read, FileFinished finished);

private:
    bool hasTrack(const QString& path);
    std::shared_ptr<ArtistData> artistNamed(const std::optional<QString>& name);
    std::shared_ptr<AlbumData> albumTitled(const std::optional<QString>& title);
    std::shared_ptr<GenreData> genreNamed(const std::optional<QString>& name);
    // The record whose key column equals `key` exactly, else a new one made from it and saved;
    // none for an absent or empty key.
    template <typename Record, typename Make>
    std::shared_ptr<Record> findOrCreate(const std::optional<QString>& key, const char* keyColumn, Make make);
    void importFile(const QString& path, const TagReader& reader);
    // Lookups share one read transaction until the next save or the end of the job: only this
    // service writes, so the snapshot is never stale.
    void beginRead();
    void endRead();
    void save();
    template <typename F>
    auto job(F&& work);

    AppLogger m_logger;
    StoreContext m_context;
    bool m_reading = false;
    SerialExecutor m_executor{"TrackService"};
};
