#include "Models/Genre.h"

#include "Models/JsonFields.h"

Genre::Genre(PersistentId id, QUuid uuid, QString name, QList<Track> tracks)
    : id(id), uuid(uuid), name(std::move(name)), tracks(std::move(tracks))
{
}

bool Genre::operator==(const Genre& other) const = default;

nlohmann::ordered_json Genre::toJson() const
{
    using namespace JsonFields;
    Json j = Json::object();
    j["id"] = text(id.toString());
    j["uuid"] = uuidText(uuid);
    j["name"] = text(name);
    j["tracks"] = recordList(tracks);
    return j;
}

std::optional<Genre> Genre::fromJson(const nlohmann::ordered_json& j)
{
    using namespace JsonFields;
    try {
        return Genre(requiredId(j, "id"), requiredUuid(j, "uuid"), requiredText(j, "name"),
                  requiredList<Track>(j, "tracks"));
    } catch (const Invalid&) {
        return std::nullopt;
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}
