/*
 * Builds an Album from its fields and converts it to and from ordered JSON through the JsonFields
 * helpers; in fromJson a JsonFields Invalid or a nlohmann json exception from any field becomes
 * std::nullopt rather than escaping.
 */
#include "Models/Album.h"

#include "Models/Artist.h"
#include "Models/JsonFields.h"

Album::Album(PersistentId id, QUuid uuid, QString title, Indirect<Artist> albumArtist,
             bool compilation, QList<Track> tracks)
    : id(id), uuid(uuid), title(std::move(title)), albumArtist(std::move(albumArtist)),
      compilation(compilation), tracks(std::move(tracks))
{
}

// Compares every member, tracks and album artist included, in declaration order.
bool Album::operator==(const Album& other) const = default;

nlohmann::ordered_json Album::toJson() const
{
    using namespace JsonFields;
    Json j = Json::object();
    j["id"] = text(id.toString());
    j["uuid"] = uuidText(uuid);
    j["title"] = text(title);
    // The album artist is optional: putRecord writes it and optionalRecord reads it back.
    putRecord(j, "albumArtist", albumArtist);
    j["compilation"] = compilation;
    j["tracks"] = recordList(tracks);
    return j;
}

std::optional<Album> Album::fromJson(const nlohmann::ordered_json& j)
{
    using namespace JsonFields;
    try {
        return Album(requiredId(j, "id"), requiredUuid(j, "uuid"), requiredText(j, "title"),
                     optionalRecord<Artist>(j, "albumArtist"), requiredBool(j, "compilation"),
                     requiredList<Track>(j, "tracks"));
    } catch (const Invalid&) {
        return std::nullopt;
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}
