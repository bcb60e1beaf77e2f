#pragma once

#include "Lib/SerialExecutor.h"
#include "Models/PersistentId.h"
#include "Models/StoreContext.h"
#include "Platform/ImageCache.h"

#include <QFuture>
#include <QImage>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class RecordStore;
class TagFile;
class TrackData;

// A decoded picture, as the views show it.
using ArtworkImage = QImage;

// Artwork for a track or for a track's album: the first picture embedded in the track's file,
// decoded and kept in the image cache under a key built from the track's tags. Serves one
// request at a time on its own thread.
class ArtDealer
{
public:
    // Opens a track's tag file; null when it cannot be read.
    using TagReader = std::function<std::unique_ptr<TagFile>(const QString& path)>;

    // The cache lies in ImageCache::artworkFolder() unless another folder is given. Without a
    // reader, files are opened through Track::tagFile().
    explicit ArtDealer(std::shared_ptr<RecordStore> store, TagReader reader = {},
                       const QString& cacheFolder = {}); // throws StoreError
    ~ArtDealer();

    // Stores the image under the key and returns the image the cache then holds for it.
    QFuture<ArtworkImage> cacheImage(const QString& key, const ArtworkImage& image);

    // The track record with this id; null when the id names no track record. The record
    // belongs to this service's context: read its plain attributes only.
    QFuture<std::shared_ptr<TrackData>> getTrack(const PersistentId& id);

    // The track's artwork key with the suffix (see trackKey).
    QFuture<QString> getCacheKey(const std::shared_ptr<TrackData>& track, const QString& suffix = {});

    // The track's artwork, or none (no such track, unreadable file, no picture, undecodable data).
    // A miss opens the file once; a hit opens none.
    QFuture<std::optional<ArtworkImage>> getArtwork(const PersistentId& id);

    // The artwork of the track's album, or none when the track has no album: the artwork of the
    // first of the album's tracks that was asked for, kept under the album's key.
    QFuture<std::optional<ArtworkImage>> getAlbumArtwork(const PersistentId& id);

    // "<number>-<title>-<artist>-<album>-<suffix>", each part and its "-" only when present.
    static QString trackKey(const std::optional<qint64>& trackNumber, const std::optional<QString>& title,
                            const std::optional<QString>& artist, const std::optional<QString>& album,
                            const QString& suffix = {});
    // "<artist>-<album>-album-artwork", the artist part only when present.
    static QString albumKey(const std::optional<QString>& artist, const QString& albumTitle);

    static constexpr const char* artworkSuffix = "artwork";

private:
    std::shared_ptr<TrackData> trackRecord(const PersistentId& id);
    QString keyOf(const TrackData& track, const QString& suffix);
    std::optional<ArtworkImage> artworkOf(const TrackData& track);
    std::optional<ArtworkImage> albumArtworkOf(const TrackData& track);
    ArtworkImage store(const QString& key, const ArtworkImage& image, const QByteArray& encoded = {});

    StoreContext m_context;
    ImageCache m_cache;
    TagReader m_reader;
    SerialExecutor m_executor{"ArtDealer"};
};
