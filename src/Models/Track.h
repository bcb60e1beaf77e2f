#pragma once

#include "Models/Indirect.h"
#include "Models/PersistentId.h"
#include "Platform/PlaybackFile.h"
#include "Platform/TagFile.h"

#include <QMetaType>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>

struct Artist;
struct Album;
struct Genre;

// One audio file of the library, as a plain value. Links are nested copies.
struct Track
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

    Track() = default;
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

    bool operator==(const Track& other) const;

    // The file URL of filePath, taken as a plain path (no percent-decoding).
    QUrl fileUrl() const;
    // Opens the file anew at each call; null on any failure, nothing logged.
    std::unique_ptr<TagFile> tagFile() const;
    std::unique_ptr<PlaybackFile> audioFile() const;

    nlohmann::ordered_json toJson() const;
    static std::optional<Track> fromJson(const nlohmann::ordered_json& json);
};

Q_DECLARE_METATYPE(Track)
