#pragma once

#include "Models/PersistentId.h"

#include <QHashFunctions>
#include <QImage>
#include <QString>

#include <optional>

// One row of a filter column: the record it stands for, and the text shown for it.
struct ColumnFilterItem
{
    PersistentId id;
    QString name;
    std::optional<QImage> image; // never set by the browser, never shown

    ColumnFilterItem() = default;
    ColumnFilterItem(PersistentId id, QString name, std::optional<QImage> image = std::nullopt)
        : id(id), name(std::move(name)), image(std::move(image))
    {
    }

    bool operator==(const ColumnFilterItem& other) const
    {
        return id == other.id && name == other.name && image == other.image;
    }
    // Plain text order of the names (case-sensitive, not locale-aware).
    bool operator<(const ColumnFilterItem& other) const { return name < other.name; }
};

inline size_t qHash(const ColumnFilterItem& item, size_t seed = 0) noexcept
{
    const size_t image = item.image ? item.image->cacheKey() : 0;
    return qHashMulti(seed, item.id, item.name, image);
}
