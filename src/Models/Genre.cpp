/*
 * Value genre record: the constructor moves the name and track list in, equality compares all four
 * members, and JSON conversion goes through the named-record helpers it shares with Artist.
 */
#include "Models/Genre.h"

#include "Models/JsonFields.h"

Genre::Genre(PersistentId id, QUuid uuid, QString name, QList<Track> tracks)
    : id(id), uuid(uuid), name(std::move(name)), tracks(std::move(tracks))
{
}

bool Genre::operator==(const Genre& other) const = default;

nlohmann::ordered_json Genre::toJson() const
{
    return JsonFields::namedRecordToJson(*this);
}

std::optional<Genre> Genre::fromJson(const nlohmann::ordered_json& j)
{
    return JsonFields::namedRecordFromJson<Genre, Track>(j);
}
