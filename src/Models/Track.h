#pragma once

#include "Models/Indirect.h"
#include "Models/PersistentId.h"
#include "Platform/PlaybackFile.h"
#include "Platform/TagFile.h"

#include <QMetaType>
#include <QSharedData>
#include <QSharedDataPointer>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>

struct Artist;
struct Album;
struct Genre;

// One audio file of the library, as a plain value. Links are nested copies. Copies share one
// immutable set of fields, so copying or comparing equal copies touches one reference count.
class Track
{
public:
    struct Fields : QSharedData
    {
        PersistentId id;
        QUuid uuid;
        QString filePath;
        std::optional<QString> title;
        Indirect<Artist> artist;
        std::optional<QString> composer;
        Indirect<Album> album;
        Indirect<Artist> albumArtist;
        std::optional<qint64> trackNumber;
        std::optional<qint64> trackTotal;
        std::optional<qint64> discNumber;
        std::optional<qint64> discTotal;
        std::optional<double> duration;   // seconds; never NaN or infinite
        std::optional<qint64> bpm;
        std::optional<double> sampleRate; // hertz; never NaN or infinite
        std::optional<QString> releaseDate;
        std::optional<QString> comment;
        Indirect<Genre> genre;

        bool operator==(const Fields& other) const;
    };

    Track();
    Track(PersistentId id, QUuid uuid, QString filePath,
          std::optional<QString> title = std::nullopt,
          Indirect<Artist> artist = std::nullopt,
          std::optional<QString> composer = std::nullopt,
          Indirect<Album> album = std::nullopt,
          Indirect<Artist> albumArtist = std::nullopt,
          std::optional<qint64> trackNumber = std::nullopt,
          std::optional<qint64> trackTotal = std::nullopt,
          std::optional<qint64> discNumber = std::nullopt,
          std::optional<qint64> discTotal = std::nullopt,
          std::optional<double> duration = std::nullopt,
          std::optional<qint64> bpm = std::nullopt,
          std::optional<double> sampleRate = std::nullopt,
          std::optional<QString> releaseDate = std::nullopt,
          std::optional<QString> comment = std::nullopt,
          Indirect<Genre> genre = std::nullopt);

    // Durations and sample rates that are not finite become none.
    explicit Track(Fields fields);

    const PersistentId& id() const { return d->id; }
    const QUuid& uuid() const { return d->uuid; }
    const QString& filePath() const { return d->filePath; }
    const std::optional<QString>& title() const { return d->title; }
    const Indirect<Artist>& artist() const { return d->artist; }
    const std::optional<QString>& composer() const { return d->composer; }
    const Indirect<Album>& album() const { return d->album; }
    const Indirect<Artist>& albumArtist() const { return d->albumArtist; }
    const std::optional<qint64>& trackNumber() const { return d->trackNumber; }
    const std::optional<qint64>& trackTotal() const { return d->trackTotal; }
    const std::optional<qint64>& discNumber() const { return d->discNumber; }
    const std::optional<qint64>& discTotal() const { return d->discTotal; }
    const std::optional<double>& duration() const { return d->duration; }
    const std::optional<qint64>& bpm() const { return d->bpm; }
    const std::optional<double>& sampleRate() const { return d->sampleRate; }
    const std::optional<QString>& releaseDate() const { return d->releaseDate; }
    const std::optional<QString>& comment() const { return d->comment; }
    const Indirect<Genre>& genre() const { return d->genre; }

    // The fields for writing, after parting from the copies that share them. Durations and
    // sample rates written here must be finite.
    Fields& edit() { return *d; }

    // Whether both are copies of one value (then equal without comparing fields).
    bool sharesFieldsWith(const Track& other) const { return d == other.d; }

    bool operator==(const Track& other) const { return d == other.d || *d == *other.d; }

    // The file URL of filePath, taken as a plain path (no percent-decoding).
    QUrl fileUrl() const;
    // Opens the file anew at each call; null on any failure, nothing logged.
    std::unique_ptr<TagFile> tagFile() const;
    std::unique_ptr<PlaybackFile> audioFile() const;

    nlohmann::ordered_json toJson() const;
    static std::optional<Track> fromJson(const nlohmann::ordered_json& json);

private:
    QSharedDataPointer<Fields> d;
};

Q_DECLARE_METATYPE(Track)
