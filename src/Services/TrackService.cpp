#include "Services/TrackService.h"

#include "Models/AlbumData.h"
#include "Models/ArtistData.h"
#include "Models/GenreData.h"
#include "Models/StoreError.h"
#include "Models/TrackData.h"
#include "Platform/TagFile.h"

#include <limits>

namespace {
// Records whose key column equals the key exactly; no sort order.
StoreFetch keyEquals(const char* column, const QString& key)
{
    StoreFetch fetch;
    fetch.where = QString::fromLatin1(column) + QStringLiteral(" = ?");
    fetch.bindings = {key};
    return fetch;
}
} // namespace

TagReadError::TagReadError(QString filePath)
    : path(std::move(filePath)),
      message(QStringLiteral("Could not read the tags of ") + path),
      m_utf8(message.toUtf8())
{
}

namespace {
// The longest that saved records wait in a run's transaction before they are committed.
constexpr qint64 commitIntervalMs = 100;
} // namespace

// Runs one operation on the service's thread and ends its transaction afterwards, so that what it
// saved is seen by the other contexts when its future finishes.
template <typename F>
auto TrackService::job(F&& work)
{
    return [this, work = std::forward<F>(work)]() mutable {
        struct End
        {
            TrackService* service;
            ~End() { service->endTransaction(); }
        } end{this};
        return work();
    };
}

TrackService::TrackService(std::shared_ptr<RecordStore> store)
    : m_context(std::move(store))
{
    // A run's saves are savepoints: keep their undo records in memory rather than in a temporary
    // file that each savepoint would write through.
    m_context.prepare("PRAGMA temp_store = MEMORY").exec();
}

TrackService::~TrackService() = default;

QFuture<bool> TrackService::findExistingTrackWithPath(const QString& path)
{
    return m_executor.run(job([this, path] { return hasTrack(path); }));
}

QFuture<std::shared_ptr<ArtistData>> TrackService::findOrCreateArtist(const std::optional<QString>& name)
{
    return m_executor.run(job([this, name] { return artistNamed(name); }));
}

QFuture<std::shared_ptr<AlbumData>> TrackService::findOrCreateAlbum(const std::optional<QString>& title)
{
    return m_executor.run(job([this, title] { return albumTitled(title); }));
}

QFuture<std::shared_ptr<GenreData>> TrackService::findOrCreateGenre(const std::optional<QString>& name)
{
    return m_executor.run(job([this, name] { return genreNamed(name); }));
}

QFuture<void> TrackService::trackFromFile(const QString& path)
{
    return trackFromFile(path, [](const QString& p) { return std::shared_ptr<TagFile>(TagFile::open(p)); });
}

QFuture<void> TrackService::trackFromFile(const QString& path, TagReader reader)
{
    return m_executor.run(job([this, path, reader = std::move(reader)] { importFile(path, reader); }));
}

void TrackService::trackFromFiles(FileBatch files)
{
    constexpr qsizetype filesPerJob = 64;
    struct Run
    {
        FileBatch files;
        bool stopped = false;
    };
    auto run = std::make_shared<Run>(Run{std::move(files)});
    const qsizetype count = run->files.paths.size();
    for (qsizetype first = 0; first < count; first += filesPerJob) {
        m_executor.post([this, run, first, count] {
            m_inRun = true;
            const qsizetype end = std::min(first + filesPerJob, count);
            for (qsizetype i = first; i < end && !run->stopped; ++i) {
                std::exception_ptr failure;
                const bool stored = run->files.isStored && run->files.isStored(i);
                try {
                    importFile(run->files.paths[i], [&](const QString&) {
                        // Saved records wait uncommitted for the read at most until their commit is due.
                        const auto due = std::chrono::milliseconds(
                            m_transaction == Transaction::Write
                                ? std::max<qint64>(0, commitIntervalMs - m_writeStarted.elapsed())
                                : std::numeric_limits<int>::max());
                        if (auto tags = run->files.read(i, due))
                            return *tags;
                        commitWrites();
                        return *run->files.read(i, std::chrono::milliseconds(std::numeric_limits<int>::max()));
                    }, stored);
                } catch (...) {
                    failure = std::current_exception();
                    noteTransactionState();
                }
                // The last file's report ends the run: everything must be committed by then.
                if (i + 1 == count || m_writeStarted.elapsed() >= commitIntervalMs) {
                    try {
                        commitWrites();
                    } catch (...) {
                        if (!failure)
                            failure = std::current_exception();
                    }
                }
                run->stopped = !run->files.finished(i, failure);
            }
            if (run->stopped) {
                try {
                    commitWrites();
                } catch (...) {
                }
            }
            m_inRun = false;
        });
    }
}

void TrackService::stop()
{
    m_executor.stop();
    // The executor's thread has ended, so the context is free here: keep what the last job saved.
    try {
        commitWrites();
    } catch (const StoreError&) {
    }
}

void TrackService::beginRead()
{
    if (m_transaction != Transaction::None)
        return;
    if (m_inRun) {
        m_context.prepare("BEGIN IMMEDIATE").exec();
        m_transaction = Transaction::Write;
        m_writeStarted.start();
    } else {
        m_context.prepare("BEGIN").exec();
        m_transaction = Transaction::Read;
    }
}

void TrackService::commitWrites()
{
    if (m_transaction != Transaction::Write)
        return;
    try {
        m_context.prepare("COMMIT").exec();
        m_transaction = Transaction::None;
    } catch (const StoreError&) {
        if (m_context.inTransaction()) {
            try {
                m_context.prepare("ROLLBACK").exec();
            } catch (const StoreError&) {
            }
        }
        m_transaction = Transaction::None;
        forgetUncommitted();
        throw;
    }
}

void TrackService::noteTransactionState()
{
    if (m_transaction == Transaction::None || m_context.inTransaction())
        return;
    // The store ended the transaction on its own.
    m_transaction = Transaction::None;
    forgetUncommitted();
}

void TrackService::forgetUncommitted()
{
    // Records created since the last commit are gone; those found before may be among them.
    m_artists.clear();
    m_albums.clear();
    m_genres.clear();
}

void TrackService::endTransaction()
{
    if (m_transaction == Transaction::Write) {
        try {
            commitWrites();
        } catch (const StoreError&) {
        }
        return;
    }
    if (m_transaction != Transaction::Read)
        return;
    m_transaction = Transaction::None;
    try {
        m_context.prepare("COMMIT").exec();
    } catch (const StoreError&) {
        try {
            m_context.prepare("ROLLBACK").exec();
        } catch (const StoreError&) {
        }
    }
}

void TrackService::save()
{
    // A read transaction cannot take a write; a run's write transaction takes the save as a
    // savepoint.
    if (m_transaction == Transaction::Read)
        endTransaction();
    try {
        m_context.save();
    } catch (...) {
        noteTransactionState();
        throw;
    }
}

bool TrackService::hasTrack(const QString& path)
{
    beginRead();
    StoreStatement statement = m_context.prepare("SELECT 1 FROM TrackData WHERE filePath = ? LIMIT 1");
    statement.bind(1, path);
    const bool found = statement.step();
    statement.reset();
    return found;
}

template <typename Record, typename Make>
std::shared_ptr<Record> TrackService::findOrCreate(const std::optional<QString>& key, const char* keyColumn,
                                                   QHash<QString, std::shared_ptr<Record>>& known, Make make)
{
    if (!key || key->isEmpty())
        return nullptr;
    if (const auto it = known.constFind(*key); it != known.constEnd())
        return *it;
    beginRead();
    const auto found = m_context.fetch<Record>(keyEquals(keyColumn, *key));
    if (!found.isEmpty()) {
        known.insert(*key, found.first());
        return found.first();
    }
    std::shared_ptr<Record> created = make(*key);
    m_context.insert(created);
    save();
    known.insert(*key, created);
    return created;
}

std::shared_ptr<ArtistData> TrackService::artistNamed(const std::optional<QString>& name)
{
    return findOrCreate<ArtistData>(name, "ArtistData.name", m_artists,
                                    [](const QString& n) { return std::make_shared<ArtistData>(n); });
}

std::shared_ptr<AlbumData> TrackService::albumTitled(const std::optional<QString>& title)
{
    return findOrCreate<AlbumData>(title, "AlbumData.title", m_albums, [](const QString& t) {
        return std::make_shared<AlbumData>(t, nullptr, false);
    });
}

std::shared_ptr<GenreData> TrackService::genreNamed(const std::optional<QString>& name)
{
    return findOrCreate<GenreData>(name, "GenreData.name", m_genres,
                                   [](const QString& n) { return std::make_shared<GenreData>(n); });
}

void TrackService::importFile(const QString& path, const TagReader& reader, bool knownStored)
{
    if (knownStored || hasTrack(path)) {
        // Not awaited: the entry may be written after later files were handled.
        m_logger.log(QLatin1String("Skipping "), path);
        return;
    }
    const std::shared_ptr<TagFile> tags = reader(path);
    if (!tags)
        throw TagReadError(path);

    const std::optional<QString> title = tags->title;
    const auto artist = artistNamed(tags->artist);
    const std::optional<QString> composer = tags->composer;
    const auto album = albumTitled(tags->album);
    const auto albumArtist = artistNamed(tags->albumArtist);
    const auto genre = genreNamed(tags->genre);

    auto track = std::make_shared<TrackData>(
        path, title, artist, composer, album, albumArtist, tags->trackNumber, tags->trackTotal,
        tags->discNumber, tags->discTotal, tags->duration, tags->bpm, tags->sampleRate,
        tags->releaseDate, tags->comment, genre);
    // A failed save rolls back and drops what was pending; records saved before stay.
    m_context.insert(track);
    save();
}
