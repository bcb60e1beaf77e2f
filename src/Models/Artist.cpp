/*
 * Value artist record: the constructor moves the name and track list in, equality compares all
 * four members, and JSON conversion goes through the named-record helpers it shares with Genre.
 */
#include "Models/Artist.h"

#include "Models/JsonFields.h"

Artist::Artist(PersistentId id, QUuid uuid, QString name, QList<Track> tracks)
    : id(id), uuid(uuid), name(std::move(name)), tracks(std::move(tracks))
{
}

bool Artist::operator==(const Artist& other) const = default;

nlohmann::ordered_json Artist::toJson() const
{
    return JsonFields::namedRecordToJson(*this);
}

std::optional<Artist> Artist::fromJson(const nlohmann::ordered_json& j)
{
    return JsonFields::namedRecordFromJson<Artist, Track>(j);
}
