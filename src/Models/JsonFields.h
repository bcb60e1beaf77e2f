#pragma once

#include "Models/Indirect.h"
#include "Models/PersistentId.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <nlohmann/json.hpp>

#include <optional>

// Reading and writing the fields of the value records' JSON form.
// Readers throw JsonFields::Invalid; the record decoders turn that into a failure of the whole object.
namespace JsonFields {

using Json = nlohmann::ordered_json;

struct Invalid
{
};

inline std::string text(const QString& s) { return s.toStdString(); }
std::string uuidText(const QUuid& uuid); // upper-case 8-4-4-4-12

// Required keys.
const Json& required(const Json& object, const char* key);
QString requiredText(const Json& object, const char* key);
bool requiredBool(const Json& object, const char* key);
QUuid requiredUuid(const Json& object, const char* key);
PersistentId requiredId(const Json& object, const char* key);

// Optional keys: absent or null give none; any other wrong type fails.
const Json* optional(const Json& object, const char* key);
std::optional<QString> optionalText(const Json& object, const char* key);
std::optional<qint64> optionalInteger(const Json& object, const char* key);
std::optional<double> optionalNumber(const Json& object, const char* key); // non-finite gives none

void putText(Json& object, const char* key, const std::optional<QString>& value);
void putInteger(Json& object, const char* key, const std::optional<qint64>& value);
void putNumber(Json& object, const char* key, const std::optional<double>& value);

template <typename T>
void putRecord(Json& object, const char* key, const Indirect<T>& value)
{
    if (value)
        object[key] = value->toJson();
}

template <typename T>
Indirect<T> optionalRecord(const Json& object, const char* key)
{
    const Json* v = optional(object, key);
    if (!v)
        return std::nullopt;
    std::optional<T> decoded = T::fromJson(*v);
    if (!decoded)
        throw Invalid{};
    return Indirect<T>(std::move(*decoded));
}

template <typename T>
Json recordList(const QList<T>& list)
{
    Json array = Json::array();
    for (const T& item : list)
        array.push_back(item.toJson());
    return array;
}

template <typename T>
QList<T> requiredList(const Json& object, const char* key)
{
    const Json& v = required(object, key);
    if (!v.is_array())
        throw Invalid{};
    QList<T> list;
    list.reserve(qsizetype(v.size()));
    for (const Json& item : v) {
        std::optional<T> decoded = T::fromJson(item);
        if (!decoded)
            throw Invalid{};
        list.push_back(std::move(*decoded));
    }
    return list;
}

} // namespace JsonFields

namespace JsonFields {

// The JSON form shared by the two named records (Artist and Genre).
template <typename T>
Json namedRecordToJson(const T& record)
{
    Json j = Json::object();
    j["id"] = text(record.id.toString());
    j["uuid"] = uuidText(record.uuid);
    j["name"] = text(record.name);
    j["tracks"] = recordList(record.tracks);
    return j;
}

template <typename T, typename Track>
std::optional<T> namedRecordFromJson(const Json& j)
{
    try {
        return T(requiredId(j, "id"), requiredUuid(j, "uuid"), requiredText(j, "name"),
                 requiredList<Track>(j, "tracks"));
    } catch (const Invalid&) {
        return std::nullopt;
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

} // namespace JsonFields
