#include "Models/Artist.h"

#include "Models/JsonFields.h"

Artist::Artist(PersistentId id, QUuid uuid, QString name, QList<Track> tracks)
    : id(id), uuid(uuid), name(std::move(name)), tracks(std::move(tracks))
{
}

bool Artist::operator==(const Artist& other) const = default;

nlohmann::ordered_json Artist::toJson() const
{
    using namespace JsonFields;
    Json j = Json::object();
    j["id"] = text(id.toString());
    j["uuid"] = uuidText(uuid);
    j["name"] = text(name);
    j["tracks"] = recordList(tracks);
    return j;
}

std::optional<Artist> Artist::fromJson(const nlohmann::ordered_json& j)
{
    using namespace JsonFields;
    try {
        return Artist(requiredId(j, "id"), requiredUuid(j, "uuid"), requiredText(j, "name"),
                  requiredList<Track>(j, "tracks"));
    } catch (const Invalid&) {
        return std::nullopt;
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}
