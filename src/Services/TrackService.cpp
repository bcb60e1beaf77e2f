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

TrackService::TrackService(std::shared_ptr<RecordStore> store)
    : m_context(std::move(store))
{
}

TrackService::~TrackService() = default;

QFuture<bool> TrackService::findExistingTrackWithPath(const QString& path)
{
    return m_executor.run([this, path] { return hasTrack(path); });
}

QFuture<std::shared_ptr<ArtistData>> TrackService::findOrCreateArtist(const std::optional<QString>& name)
{
    return m_executor.run([this, name] { return artistNamed(name); });
}

QFuture<std::shared_ptr<AlbumData>> TrackService::findOrCreateAlbum(const std::optional<QString>& title)
{
    return m_executor.run([this, title] { return albumTitled(title); });
}

QFuture<std::shared_ptr<GenreData>> TrackService::findOrCreateGenre(const std::optional<QString>& name)
{
    return m_executor.run([this, name] { return genreNamed(name); });
}

QFuture<void> TrackService::trackFromFile(const QString& path)
{
    return trackFromFile(path, [](const QString& p) { return std::shared_ptr<TagFile>(TagFile::open(p)); });
}

QFuture<void> TrackService::trackFromFile(const QString& path, TagReader reader)
{
    return m_executor.run([this, path, reader = std::move(reader)] { importFile(path, reader); });
}

bool TrackService::hasTrack(const QString& path)
{
    StoreStatement statement = m_context.prepare("SELECT 1 FROM TrackData WHERE filePath = ? LIMIT 1");
    statement.bind(1, path);
    const bool found = statement.step();
    statement.reset();
    return found;
}

std::shared_ptr<ArtistData> TrackService::artistNamed(const std::optional<QString>& name)
{
    if (!name || name->isEmpty())
        return nullptr;
    const auto found = m_context.fetch<ArtistData>(keyEquals("ArtistData.name", *name));
    if (!found.isEmpty())
        return found.first();
    auto created = std::make_shared<ArtistData>(*name);
    m_context.insert(created);
    m_context.save();
    return created;
}

std::shared_ptr<AlbumData> TrackService::albumTitled(const std::optional<QString>& title)
{
    if (!title || title->isEmpty())
        return nullptr;
    const auto found = m_context.fetch<AlbumData>(keyEquals("AlbumData.title", *title));
    if (!found.isEmpty())
        return found.first();
    auto created = std::make_shared<AlbumData>(*title, nullptr, false);
    m_context.insert(created);
    m_context.save();
    return created;
}

std::shared_ptr<GenreData> TrackService::genreNamed(const std::optional<QString>& name)
{
    if (!name || name->isEmpty())
        return nullptr;
    const auto found = m_context.fetch<GenreData>(keyEquals("GenreData.name", *name));
    if (!found.isEmpty())
        return found.first();
    auto created = std::make_shared<GenreData>(*name);
    m_context.insert(created);
    m_context.save();
    return created;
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
    m_context.save();
}
