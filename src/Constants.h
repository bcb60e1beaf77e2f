#pragma once

#include <QList>
#include <QString>

#include <optional>

// The text id of a library section: "library:" and the section's lower-cased display name.
using SectionId = QString;

// The library sections the main window can show, in sidebar order.
enum class LibraryViews { genres, artists, albums, tracks };

namespace LibraryViewsInfo {

// Every section, in declaration order: genres, artists, albums, tracks.
QList<LibraryViews> allCases();
// The display name ("Genres", ...), shown as it stands.
QString rawValue(LibraryViews section);
// The symbol name drawn beside the section and on its gallery placeholders.
QString icon(LibraryViews section);
// "library:" followed by the lower-cased display name.
SectionId id(LibraryViews section);
// The section whose display name is exactly `rawValue`, or none.
std::optional<LibraryViews> fromRawValue(const QString& rawValue);

} // namespace LibraryViewsInfo
