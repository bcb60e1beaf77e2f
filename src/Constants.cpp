/*
 * Maps each library section to its display name, symbol name and text id, and maps a display name
 * back by trying every section in turn.
 */
#include "Constants.h"

namespace LibraryViewsInfo {

QList<LibraryViews> allCases()
{
    return {LibraryViews::genres, LibraryViews::artists, LibraryViews::albums, LibraryViews::tracks};
}

QString rawValue(LibraryViews section)
{
    switch (section) {
    case LibraryViews::genres: return QStringLiteral("Genres");
    case LibraryViews::artists: return QStringLiteral("Artists");
    case LibraryViews::albums: return QStringLiteral("Albums");
    case LibraryViews::tracks: return QStringLiteral("Tracks");
    }
    // Reached only for a value outside the four named sections, such as one cast from an integer,
    // and gives an empty name.
    return {};
}

QString icon(LibraryViews section)
{
    switch (section) {
    case LibraryViews::genres: return QStringLiteral("guitars.fill");
    case LibraryViews::artists: return QStringLiteral("music.microphone");
    case LibraryViews::albums: return QStringLiteral("music.note.square.stack.fill");
    case LibraryViews::tracks: return QStringLiteral("music.note");
    }
    return {};
}

SectionId id(LibraryViews section)
{
    // For example, albums gives "library:albums".
    return QStringLiteral("library:") + rawValue(section).toLower();
}

std::optional<LibraryViews> fromRawValue(const QString& rawValue)
{
    // Case-sensitive: "albums" matches nothing; only "Albums" does.
    for (LibraryViews section : allCases())
        if (LibraryViewsInfo::rawValue(section) == rawValue)
            return section;
    return std::nullopt;
}

} // namespace LibraryViewsInfo
