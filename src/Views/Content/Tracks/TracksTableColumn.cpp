/*
 * Holds the static list of column specs, indexed by the Index enum. From it the code derives
 * header titles, lookups by sort field or customisation id, cell texts, and the next sort order
 * after a header click. The list in all() must keep the same order as Index, because title() and
 * text() index it by enum value and both columnOf overloads return positions in it. The view reads
 * fixedWidth and customizationId from these entries to lay out and save its header.
 */
#include "Views/Content/Tracks/TracksTableColumn.h"

#include "Views/Content/Tracks/Columns/AlbumArtistTableColumnView.h"
#include "Views/Content/Tracks/Columns/AlbumTableColumnView.h"
#include "Views/Content/Tracks/Columns/ArtistTableColumnView.h"
#include "Views/Content/Tracks/Columns/BpmTableColumnView.h"
#include "Views/Content/Tracks/Columns/DiscNumberTableColumnView.h"
#include "Views/Content/Tracks/Columns/DurationTableColumnView.h"
#include "Views/Content/Tracks/Columns/GenreTableColumnView.h"
#include "Views/Content/Tracks/Columns/TitleTableColumnView.h"
#include "Views/Content/Tracks/Columns/TrackNumberTableColumnView.h"
#include "Views/Content/Tracks/LocalizedText.h"

using Field = TrackSortKey::Field;

const QList<TracksTableColumn>& TracksTableColumn::all()
{
    // This function-local static is built on the first call and shared by every later caller. The
    // returned reference stays valid for the rest of the program.
    static const QList<TracksTableColumn> columns{
        {"", std::nullopt, 10, QString()},
        {"Track No.", Field::TrackNumber, 50, QStringLiteral("trackNumber")},
        {"Disc No.", Field::DiscNumber, 50, QStringLiteral("discNumber")},
        {"Duration", Field::Duration, 0, QStringLiteral("duration")},
        {"Title", Field::Title, 0, QStringLiteral("title")},
        {"Artist", Field::Artist, 0, QStringLiteral("artist")},
        {"Album", Field::Album, 0, QStringLiteral("album")},
        {"Album artist", Field::AlbumArtist, 0, QStringLiteral("albumArtist")},
        {"Genre", Field::Genre, 0, QStringLiteral("genre")},
        {"BPM", Field::Bpm, 0, QStringLiteral("bpm")},
    };
    return columns;
}

QString TracksTableColumn::title(int column)
{
    // Column 0 and sections outside 1..Count-1 get an empty title. This keeps the now-playing
    // header blank and stops a stray section number from indexing past the list.
    if (column <= IsPlaying || column >= Count)
        return QString();
    return LocalizedText::text(all().at(column).titleKey);
}

int TracksTableColumn::columnOf(TrackSortKey::Field field)
{
    const QList<TracksTableColumn>& columns = all();
    // This is a linear scan in list order. Column 0 has no sort field, and an empty optional never
    // equals a field, so it is never returned.
    for (int c = 0; c < columns.size(); ++c)
        if (columns[c].sortField == field)
            return c;
    return -1;
}

int TracksTableColumn::columnOf(const QString& customizationId)
{
    // Column 0's id is empty, so an empty id is refused here instead of matching it.
    if (customizationId.isEmpty())
        return -1;
    const QList<TracksTableColumn>& columns = all();
    for (int c = 0; c < columns.size(); ++c)
        if (columns[c].customizationId == customizationId)
            return c;
    return -1;
}

QString TracksTableColumn::text(int column, const Track& track)
{
    switch (column) {
    case TrackNumber: return TrackNumberTableColumnView::text(track);
    case DiscNumber: return DiscNumberTableColumnView::text(track);
    case Duration: return DurationTableColumnView::text(track);
    case Title: return TitleTableColumnView::text(track);
    case Artist: return ArtistTableColumnView::text(track);
    case Album: return AlbumTableColumnView::text(track);
    case AlbumArtist: return AlbumArtistTableColumnView::text(track);
    case Genre: return GenreTableColumnView::text(track);
    case Bpm: return BpmTableColumnView::text(track);
    default: return QString();
    }
}

QList<TrackSortKey> TracksTableColumn::sortOrderAfterClick(const QList<TrackSortKey>& current, Field field)
{
    QList<TrackSortKey> next;
    next.reserve(current.size() + 1);
    // Example: current is [Title asc, Artist desc]. Clicking Title gives [Title desc, Artist
    // desc]. Clicking Genre gives [Genre asc, Title asc, Artist desc].
    if (!current.isEmpty() && current.first().field == field) {
        const TrackSortKey::Order reversed = current.first().order == TrackSortKey::Order::Ascending
            ? TrackSortKey::Order::Descending
            : TrackSortKey::Order::Ascending;
        next.append({field, reversed});
    } else {
        next.append({field, TrackSortKey::Order::Ascending});
    }
    // Any earlier key on the clicked field is dropped, so that field appears only once and first.
    // The remaining keys keep their relative order.
    for (const TrackSortKey& key : current)
        if (key.field != field)
            next.append(key);
    return next;
}
