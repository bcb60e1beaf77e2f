#pragma once

#include "Models/PersistentId.h"
#include "Models/Track.h"

#include <QString>
#include <QUuid>

#include <memory>
#include <optional>

class StoreContext;
class AlbumData;
class ArtistData;
class GenreData;

// Stored record of one audio file. filePath is unique (compared exactly).
class TrackData
{
public:
    TrackData(QString filePath, std::optional<QString> title, std::shared_ptr<ArtistData> artist,
              std::optional<QString> composer, std::shared_ptr<AlbumData> album,
              std::shared_ptr<ArtistData> albumArtist, std::optional<qint64> trackNumber,
              std::optional<qint64> trackTotal, std::optional<qint64> discNumber,
              std::optional<qint64> discTotal, std::optional<double> duration, std::optional<qint64> bpm,
              std::optional<double> sampleRate, std::optional<QString> releaseDate,
              std::optional<QString> comment, std::shared_ptr<GenreData> genre);

    // Row 0 until the record has been saved.
    PersistentId persistentId() const { return {PersistentId::Entity::Track, m_row}; }

    QUuid uuid;
    QString filePath;
    std::optional<QString> title;
    std::optional<QString> composer;
    std::optional<qint64> trackNumber;
    std::optional<qint64> trackTotal;
    std::optional<qint64> discNumber;
    std::optional<qint64> discTotal;
    std::optional<double> duration;
    std::optional<qint64> bpm;
    std::optional<double> sampleRate;
    std::optional<QString> releaseDate;
    std::optional<QString> comment;

    // To-one links, read lazily through the context; null when there is none.
    std::shared_ptr<ArtistData> artist(StoreContext& context) const;
    std::shared_ptr<AlbumData> album(StoreContext& context) const;
    std::shared_ptr<ArtistData> albumArtist(StoreContext& context) const;
    std::shared_ptr<GenreData> genre(StoreContext& context) const;

    // Identities of the linked records without reading them (none when unlinked or unsaved).
    std::optional<PersistentId> artistId() const;
    std::optional<PersistentId> albumId() const;
    std::optional<PersistentId> albumArtistId() const;
    std::optional<PersistentId> genreId() const;

    // Shallow: the four links are none.
    Track toDataObject() const;

private:
    friend class StoreContext;
    TrackData() = default; // a record read from the store
    qint64 m_row = 0;
    mutable std::shared_ptr<ArtistData> m_artist;
    mutable std::shared_ptr<AlbumData> m_album;
    mutable std::shared_ptr<ArtistData> m_albumArtist;
    mutable std::shared_ptr<GenreData> m_genre;
    qint64 m_artistRow = 0;
    qint64 m_albumRow = 0;
    qint64 m_albumArtistRow = 0;
    qint64 m_genreRow = 0;
};
