/*
 * Field readers and writers for the value records' JSON form. Each reader returns the field or
 * throws Invalid, and the record decoders catch that to fail the whole object. The optional
 * readers treat an absent key or a null as none. The writers leave out a missing value, so absent
 * and null read back the same.
 */
#include "Models/JsonFields.h"

#include <cmath>

namespace JsonFields {

std::string uuidText(const QUuid& uuid)
{
    // Gives 36 characters with no braces, which is the only form requiredUuid accepts back.
    return uuid.toString(QUuid::WithoutBraces).toUpper().toStdString();
}

const Json& required(const Json& object, const char* key)
{
    // A non-object container fails outright rather than looking like one with the key missing.
    if (!object.is_object())
        throw Invalid{};
    auto it = object.find(key);
    if (it == object.end())
        throw Invalid{};
    return *it;
}

QString requiredText(const Json& object, const char* key)
{
    const Json& v = required(object, key);
    if (!v.is_string())
        throw Invalid{};
    return QString::fromStdString(v.get_ref<const std::string&>());
}

bool requiredBool(const Json& object, const char* key)
{
    const Json& v = required(object, key);
    if (!v.is_boolean())
        throw Invalid{};
    return v.get<bool>();
}

QUuid requiredUuid(const Json& object, const char* key)
{
    const QString s = requiredText(object, key);
    // Only the bare 36-character form is accepted.
    if (s.size() != 36)
        throw Invalid{};
    // fromString gives the null UUID for unparsable text, so the all-zero text is the only null
    // accepted; any other 36 characters that fail to parse throw.
    const QUuid uuid = QUuid::fromString(s);
    if (uuid.isNull() && s != QLatin1String("00000000-0000-0000-0000-000000000000"))
        throw Invalid{};
    return uuid;
}

PersistentId requiredId(const Json& object, const char* key)
{
    std::optional<PersistentId> id = PersistentId::fromString(requiredText(object, key));
    if (!id)
        throw Invalid{};
    return *id;
}

const Json* optional(const Json& object, const char* key)
{
    // Without this check a non-object would read as "key absent" and silently give none.
    if (!object.is_object())
        throw Invalid{};
    auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return nullptr;
    return &*it;
}

std::optional<QString> optionalText(const Json& object, const char* key)
{
    const Json* v = optional(object, key);
    if (!v)
        return std::nullopt;
    if (!v->is_string())
        throw Invalid{};
    return QString::fromStdString(v->get_ref<const std::string&>());
}

std::optional<qint64> optionalInteger(const Json& object, const char* key)
{
    const Json* v = optional(object, key);
    if (!v)
        return std::nullopt;
    // Only JSON integers pass: 3.0 throws even though it is whole. An unsigned value above the
    // qint64 maximum, such as 9223372036854775808, throws instead of wrapping.
    if (v->is_number_integer()) {
        if (v->is_number_unsigned()) {
            const auto u = v->get<std::uint64_t>();
            if (u > std::uint64_t(std::numeric_limits<qint64>::max()))
                throw Invalid{};
            return qint64(u);
        }
        return v->get<qint64>();
    }
    throw Invalid{};
}

std::optional<double> optionalNumber(const Json& object, const char* key)
{
    const Json* v = optional(object, key);
    if (!v)
        return std::nullopt;
    if (!v->is_number())
        throw Invalid{};
    const double d = v->get<double>();
    // A non-finite value reads as none rather than failing.
    if (!std::isfinite(d))
        return std::nullopt;
    return d;
}

void putText(Json& object, const char* key, const std::optional<QString>& value)
{
    if (value)
        object[key] = text(*value);
}

void putInteger(Json& object, const char* key, const std::optional<qint64>& value)
{
    if (value)
        object[key] = *value;
}

void putNumber(Json& object, const char* key, const std::optional<double>& value)
{
    // Non-finite values are dropped, so the key is absent and reads back as none.
    if (value && std::isfinite(*value))
        object[key] = *value;
}

} // namespace JsonFields
