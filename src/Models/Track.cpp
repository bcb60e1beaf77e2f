/*
 * Builds, compares and serializes immutable Track values. Every constructor fills one shared
 * Fields block, and on the way non-finite durations and sample rates become none. Copies share the
 * block until edit() is called. toJson writes each field through the JsonFields helpers. fromJson
 * reads them back and gives none when any helper throws. tagFile and audioFile open the file at
 * filePath anew on each call.
 */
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
    : d(new Fields)
{
    // The block was just allocated and nothing else holds it, so writing through it copies
    // nothing.
    Fields& f = *d;
    f.id = id;
    f.uuid = uuid;
    f.filePath = std::move(filePath);
    f.title = std::move(title);
    f.artist = std::move(artist);
    f.composer = std::move(composer);
    f.album = std::move(album);
    f.albumArtist = std::move(albumArtist);
    f.trackNumber = trackNumber;
    f.trackTotal = trackTotal;
    f.discNumber = discNumber;
    f.discTotal = discTotal;
    // Only duration and sampleRate are filtered; every other field is stored exactly as passed.
    f.duration = finiteOrNone(duration);
    f.bpm = bpm;
    f.sampleRate = finiteOrNone(sampleRate);
    f.releaseDate = std::move(releaseDate);
    f.comment = std::move(comment);
    f.genre = std::move(genre);
}

// The Fields are taken by value and moved into a new block. The two doubles are checked again
// because a caller can build Fields holding any value.
Track::Track(Fields fields) : d(new Fields(std::move(fields)))
{
    d->duration = finiteOrNone(d->duration);
    d->sampleRate = finiteOrNone(d->sampleRate);
}

// All default Tracks point at one static block, so creating one allocates nothing and any two of
// them pass sharesFieldsWith. The block still has to stay unchanged, so a Track must part from it
// (edit() does this) before anything writes.
Track::Track()
{
    // Default values share one set of empty fields.
    static const QSharedDataPointer<Fields> empty(new Fields);
    d = empty;
}

// Compares every field with its own ==. Since duration and sampleRate are kept finite, comparing
// the doubles never meets NaN, so a value always equals itself.
bool Track::Fields::operator==(const Fields& other) const
{
    return id == other.id && uuid == other.uuid && filePath == other.filePath && title == other.title
        && artist == other.artist && composer == other.composer && album == other.album
        && albumArtist == other.albumArtist && trackNumber == other.trackNumber
        && trackTotal == other.trackTotal && discNumber == other.discNumber && discTotal == other.discTotal
        && duration == other.duration && bpm == other.bpm && sampleRate == other.sampleRate
        && releaseDate == other.releaseDate && comment == other.comment && genre == other.genre;
}

QUrl Track::fileUrl() const
{
    return QUrl::fromLocalFile(d->filePath);
}

std::unique_ptr<TagFile> Track::tagFile() const
{
    return TagFile::open(d->filePath);
}

std::unique_ptr<PlaybackFile> Track::audioFile() const
{
    return PlaybackFile::open(d->filePath);
}

nlohmann::ordered_json Track::toJson() const
{
    using namespace JsonFields;
    const Fields& f = *d;
    Json j = Json::object();
    // id, uuid and filePath are written directly as they have no empty case, while each optional
    // field goes through a put helper.
    j["id"] = text(f.id.toString());
    j["uuid"] = uuidText(f.uuid);
    j["filePath"] = text(f.filePath);
    putText(j, "title", f.title);
    putRecord(j, "artist", f.artist);
    putText(j, "composer", f.composer);
    putRecord(j, "album", f.album);
    putRecord(j, "albumArtist", f.albumArtist);
    putInteger(j, "trackNumber", f.trackNumber);
    putInteger(j, "trackTotal", f.trackTotal);
    putInteger(j, "discNumber", f.discNumber);
    putInteger(j, "discTotal", f.discTotal);
    putNumber(j, "duration", f.duration);
    putInteger(j, "bpm", f.bpm);
    putNumber(j, "sampleRate", f.sampleRate);
    putText(j, "releaseDate", f.releaseDate);
    putText(j, "comment", f.comment);
    putRecord(j, "genre", f.genre);
    return j;
}

std::optional<Track> Track::fromJson(const nlohmann::ordered_json& j)
{
    using namespace JsonFields;
    // The required fields come first. If any helper throws, the whole read ends there and no
    // partial Track is returned.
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
        // Malformed JSON (wrong types, missing keys) ends up here and gives none instead of
        // escaping to the caller.
        return std::nullopt;
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}
