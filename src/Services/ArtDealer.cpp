/*
 * Fetches artwork for tracks on a serial executor. Each public call queues a lambda that resolves
 * the PersistentId to a TrackData record through this service's own StoreContext. The lambda then
 * builds a cache key from the track's tags and answers the image from the ImageCache, or else
 * decodes the first picture embedded in the file and caches it. Album artwork is built on track
 * artwork: on a miss it takes the track's image and stores it, with the same encoded bytes, under
 * the album key.
 */
#include "Services/ArtDealer.h"

#include "Models/AlbumData.h"
#include "Models/ArtistData.h"
#include "Models/StoreError.h"
#include "Models/TrackData.h"
#include "Platform/TagFile.h"

ArtDealer::ArtDealer(std::shared_ptr<RecordStore> store, TagReader reader, const QString& cacheFolder)
    : m_context(std::move(store)),
      m_cache(cacheFolder.isEmpty() ? ImageCache::artworkFolder() : cacheFolder),
      m_reader(std::move(reader))
{
}

ArtDealer::~ArtDealer() = default;

QString ArtDealer::trackKey(const std::optional<qint64>& trackNumber, const std::optional<QString>& title,
                            const std::optional<QString>& artist, const std::optional<QString>& album,
                            const QString& suffix)
{
    // Example: number 3, title "Song", no artist, album "LP" and suffix "artwork" give
    // "3-Song-LP-artwork". With an empty suffix the key ends in "-", as in "3-Song-LP-".
    QString key;
    if (trackNumber)
        key += QString::number(*trackNumber) + QLatin1Char('-');
    if (title)
        key += *title + QLatin1Char('-');
    if (artist)
        key += *artist + QLatin1Char('-');
    if (album)
        key += *album + QLatin1Char('-');
    return key + suffix;
}

QString ArtDealer::albumKey(const std::optional<QString>& artist, const QString& albumTitle)
{
    QString key;
    if (artist)
        key += *artist + QLatin1Char('-');
    // Example: artist "A" and album "B" give "A-B-album-artwork"; with no artist the key is
    // "B-album-artwork".
    return key + albumTitle + QStringLiteral("-album-artwork");
}

QFuture<ArtworkImage> ArtDealer::cacheImage(const QString& key, const ArtworkImage& image)
{
    return m_executor.run([this, key, image] { return store(key, image); });
}

QFuture<std::shared_ptr<TrackData>> ArtDealer::getTrack(const PersistentId& id)
{
    return m_executor.run([this, id] { return trackRecord(id); });
}

QFuture<QString> ArtDealer::getCacheKey(const std::shared_ptr<TrackData>& track, const QString& suffix)
{
    // A null track yields an empty key without touching the store.
    return m_executor.run([this, track, suffix] { return track ? keyOf(*track, suffix) : QString(); });
}

QFuture<std::optional<ArtworkImage>> ArtDealer::getArtwork(const PersistentId& id)
{
    return m_executor.run([this, id]() -> std::optional<ArtworkImage> {
        const auto track = trackRecord(id);
        return track ? artworkOf(*track) : std::nullopt;
    });
}

QFuture<std::optional<ArtworkImage>> ArtDealer::getAlbumArtwork(const PersistentId& id)
{
    return m_executor.run([this, id]() -> std::optional<ArtworkImage> {
        const auto track = trackRecord(id);
        return track ? albumArtworkOf(*track) : std::nullopt;
    });
}

std::shared_ptr<TrackData> ArtDealer::trackRecord(const PersistentId& id)
{
    // Ids of any other entity answer null without a store lookup; a StoreError from the lookup is
    // also turned into null.
    if (id.entity != PersistentId::Entity::Track)
        return nullptr;
    try {
        return m_context.record<TrackData>(id);
    } catch (const StoreError&) {
        return nullptr;
    }
}

QString ArtDealer::keyOf(const TrackData& track, const QString& suffix)
{
    const auto artist = track.artist(m_context);
    const auto album = track.album(m_context);
    return trackKey(track.trackNumber, track.title,
                    artist ? std::optional<QString>(artist->name) : std::nullopt,
                    album ? std::optional<QString>(album->title) : std::nullopt, suffix);
}

ArtworkImage ArtDealer::store(const QString& key, const ArtworkImage& image, const QByteArray& encoded)
{
    // A failed disk write still leaves the image in memory; either way the caller gets an image.
    m_cache.insert(key, image, encoded);
    return m_cache.image(key).value_or(image);
}

std::optional<ArtworkImage> ArtDealer::artworkOf(const TrackData& track)
{
    QString key;
    try {
        // keyOf reads the artist and album relations from the store, which can throw; a failure
        // there means no artwork.
        key = keyOf(track, QString::fromLatin1(artworkSuffix));
    } catch (const StoreError&) {
        return std::nullopt;
    }
    if (auto cached = m_cache.image(key))
        return cached;

    const Track value = track.toDataObject();
    // An injected reader takes precedence over Track::tagFile. On a null tag file, no picture or
    // undecodable bytes nothing is cached, so the next request opens the file again.
    const std::unique_ptr<TagFile> tags = m_reader ? m_reader(value.filePath()) : value.tagFile();
    if (!tags)
        return std::nullopt;
    const std::optional<QByteArray> picture = tags->firstPicture();
    if (!picture)
        return std::nullopt;
    const ArtworkImage image = ArtworkImage::fromData(*picture);
    if (image.isNull())
        return std::nullopt;
    return store(key, image, *picture);
}

std::optional<ArtworkImage> ArtDealer::albumArtworkOf(const TrackData& track)
{
    QString key;
    QString trackArtworkKey;
    try {
        const auto album = track.album(m_context);
        if (!album)
            return std::nullopt;
        const auto artist = track.artist(m_context);
        key = albumKey(artist ? std::optional<QString>(artist->name) : std::nullopt, album->title);
        // This key has to be built with the same suffix that artworkOf uses. Otherwise the encoded
        // lookup below misses and empty bytes are passed to store.
        trackArtworkKey = keyOf(track, QString::fromLatin1(artworkSuffix));
    } catch (const StoreError&) {
        return std::nullopt;
    }
    if (auto cached = m_cache.image(key))
        return cached;

    // On an album miss this call may still hit the track's cache entry, and then no file is
    // opened.
    const std::optional<ArtworkImage> image = artworkOf(track);
    if (!image)
        return std::nullopt;
    // Reuse the encoded bytes just stored under the track's key rather than encoding again.
    return store(key, *image, m_cache.encoded(trackArtworkKey).value_or(QByteArray()));
}
