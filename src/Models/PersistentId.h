#pragma once

#include <QHashFunctions>
#include <QMetaType>
#include <QSet>
#include <QString>

#include <nlohmann/json.hpp>

#include <compare>
#include <optional>

// The store's identity of a stored record: which record type, and its row in that type's table.
// Ids of different record types never compare equal, even with the same row.
struct PersistentId
{
    enum class Entity : quint8 { Track = 1, Album = 2, Artist = 3, Genre = 4 };

    Entity entity = Entity::Track;
    qint64 row = 0;

    constexpr PersistentId() = default;
    constexpr PersistentId(Entity e, qint64 r) : entity(e), row(r) {}

    auto operator<=>(const PersistentId&) const = default;
    bool operator==(const PersistentId&) const = default;

    // Text form, e.g. "TrackData/42"; also the JSON form.
    QString toString() const;
    static std::optional<PersistentId> fromString(const QString& text);

    static const char* entityName(Entity e);
};

inline size_t qHash(const PersistentId& id, size_t seed = 0) noexcept
{
    return qHashMulti(seed, static_cast<quint8>(id.entity), id.row);
}

template <>
struct std::hash<PersistentId>
{
    size_t operator()(const PersistentId& id) const noexcept { return qHash(id); }
};

Q_DECLARE_METATYPE(PersistentId)
