#include "Models/Track.h"

#include "Models/Album.h"
#include "Models/Artist.h"
#include "Models/Genre.h"
#include "Models/JsonFields.h"
#include "Platform/PlaybackFile.h"
#include "Platform/TagFile.h"

#include <cmath>

namespace {
std::optional<double> finiteOrNone(std::optional<double> v)
{
    if (v && !std::isfinite(*v))
        return std::nullopt;
    return v;
}
} // namespace

Track::Track(PersistentId id, QUuid uuid, QString filePath, std::optional<QString> title,
             Indirect<Artist> artist, std::optional<QString> composer, Indirect<Album> album,
             Indirect<Artist> albumArtist, std::optional<qint64> trackNumber,
             std::optional<qint64> trackTotal, std::optional<qint64> discNumber,
             std::optional<qint64> discTotal, std::optional<double> duration,
             std::optional<qint64> bpm, std::optional<double> sampleRate,
             std::optional<QString> releaseDate, std::optional<QString> comment,
             Indirect<Genre> genre)
    : id(id), uuid(uuid), filePath(std::move(filePath)), title(std::move(title)),
      artist(std::move(artist)), composer(std::move(composer)), album(std::move(album)),
      albumArtist(std::move(albumArtist)), trackNumber(trackNumber), trackTotal(trackTotal),
      discNumber(discNumber), discTotal(discTotal), duration(finiteOrNone(duration)), bpm(bpm),
      sampleRate(finiteOrNone(sampleRate)), releaseDate(std::move(releaseDate)),
      comment(std::move(comment)), genre(std::move(genre))
{
}

bool Track::operator==(const Track& other) const = default;

QUrl Track::fileUrl() const
{
    return QUrl::fromLocalFile(filePath);
}

std::unique_ptr<TagFile> Track::tagFile() const
{
    return TagFile::open(filePath);
}

std::unique_ptr<PlaybackFile> Track::audioFile() const
{
    return PlaybackFile::open(filePath);
}

nlohmann::ordered_json Track::toJson() const
{
    using namespace JsonFields;
    Json j = Json::object();
    j["id"] = text(id.toString());
    j["uuid"] = uuidText(uuid);
    j["filePath"] = text(filePath);
    putText(j, "title", title);
    putRecord(j, "artist", artist);
    putText(j, "composer", composer);
    putRecord(j, "album", album);
    putRecord(j, "albumArtist", albumArtist);
    putInteger(j, "trackNumber", trackNumber);
    putInteger(j, "trackTotal", trackTotal);
    putInteger(j, "discNumber", discNumber);
    putInteger(j, "discTotal", discTotal);
    putNumber(j, "duration", duration);
    putInteger(j, "bpm", bpm);
    putNumber(j, "sampleRate", sampleRate);
    putText(j, "releaseDate", releaseDate);
    putText(j, "comment", comment);
    putRecord(j, "genre", genre);
    return j;
}

std::optional<Track> Track::fromJson(const nlohmann::ordered_json& j)
{
    using namespace JsonFields;
    try {
        return Track(requiredId(j, "id"), requiredUuid(j, "uuid"), requiredText(j, "filePath"),
                     optionalText(j, "title"), optionalRecord<Artist>(j, "artist"),
                     optionalText(j, "composer"), optionalRecord<Album>(j, "album"),
                     optionalRecord<Artist>(j, "albumArtist"), optionalInteger(j, "trackNumber"),
                     optionalInteger(j, "trackTotal"), optionalInteger(j, "discNumber"),
                     optionalInteger(j, "discTotal"), optionalNumber(j, "duration"),
                     optionalInteger(j, "bpm"), optionalNumber(j, "sampleRate"),
                     optionalText(j, "releaseDate"), optionalText(j, "comment"),
                     optionalRecord<Genre>(j, "genre"));
    } catch (const Invalid&) {
        return std::nullopt;
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}
