#pragma once

#include <QHash>
#include <QString>

#include <optional>

// The user's layout of the track table's customisable columns, per customisation id: position
// among the columns, visibility and width. Stored as JSON text under "TracksTable".
struct TracksTableCustomization
{
    static inline const QString PreferenceKey = QStringLiteral("TracksTable");

    struct Column
    {
        std::optional<int> position;
        bool visible = true;
        std::optional<int> width; // positive

        bool operator==(const Column&) const = default;
    };

    QHash<QString, Column> columns;

    // Entries that are not objects, and fields of the wrong type or out of range, are left out;
    // text that is not a JSON object gives the empty customisation.
    static TracksTableCustomization decode(const QString& text);
    QString encode() const;

    bool operator==(const TracksTableCustomization&) const = default;
};
