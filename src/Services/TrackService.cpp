#include "Services/TrackService.h"

#include "Models/AlbumData.h"
#include "Models/ArtistData.h"
#include "Models/GenreData.h"
#include "Models/StoreError.h"
#include "Models/TrackData.h"
#include "Platform/TagFile.h"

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

// Runs one operation on the service's thread and closes its read transaction afterwards.
template <typename F>
auto TrackService::job(F&& work)
{
    return [this, work = std::forward<F>(work)]() mutable {
        struct EndRead
        {
            TrackService* service;
            ~EndRead() { service->endRead(); }
        } endRead{this};
        return work();
    };
}

TrackService::TrackService(std::shared_ptr<RecordStore> store)
    : m_context(std::move(store))
{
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

void TrackService::trackFromFiles(const QStringList& paths, IndexedTagReader read, FileFinished finished)
{
    constexpr qsizetype filesPerJob = 64;
    struct Batch
    {
        QStringList paths;
        IndexedTagReader read;
        FileFinished finished;
        bool stopped = false;
    };
    auto batch = std::make_shared<Batch>(Batch{paths, std::move(read), std::move(finished)});
    for (qsizetype first = 0; first < paths.size(); first += filesPerJob) {
        m_executor.post(job([this, batch, first] {
            const qsizetype end = std::min(first + filesPerJob, batch->paths.size());
            for (qsizetype i = first; i < end && !batch->stopped; ++i) {
                std::exception_ptr failure;
                try {
                    importFile(batch->paths[i], [&](const QString&) { return batch->read(i); });
                } catch (...) {
                    failure = std::current_exception();
                }
                batch->stopped = !batch->finished(i, failure);
            }
        }));
    }
}

void TrackService::beginRead()
{
    if (m_reading)
        return;
    m_context.prepare("BEGIN").exec();
    m_reading = true;
}

void TrackService::endRead()
{
    if (!m_reading)
        return;
    m_reading = false;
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
    endRead();
    m_context.save();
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
                                                   Make make)
{
    if (!key || key->isEmpty())
        return nullptr;
    beginRead();
    const auto found = m_context.fetch<Record>(keyEquals(keyColumn, *key));
    if (!found.isEmpty())
        return found.first();
    std::shared_ptr<Record> created = make(*key);
    m_context.insert(created);
    save();
    return created;
}

std::shared_ptr<ArtistData> TrackService::artistNamed(const std::optional<QString>& name)
{
    return findOrCreate<ArtistData>(name, "ArtistData.name",
                                    [](const QString& n) { return std::make_shared<ArtistData>(n); });
}

std::shared_ptr<AlbumData> TrackService::albumTitled(const std::optional<QString>& title)
{
    return findOrCreate<AlbumData>(title, "AlbumData.title", [](const QString& t) {
        return std::make_shared<AlbumData>(t, nullptr, false);
    });
}

std::shared_ptr<GenreData> TrackService::genreNamed(const std::optional<QString>& name)
{
    return findOrCreate<GenreData>(name, "GenreData.name",
                                   [](const QString& n) { return std::make_shared<GenreData>(n); });
}

void TrackService::importFile(const QString& path, const TagReader& reader)
{
    if (hasTrack(path)) {
        // Not awaited: the entry may be written after later files were handled.
        m_logger.log(QStringLiteral("Skipping ") + path);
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
