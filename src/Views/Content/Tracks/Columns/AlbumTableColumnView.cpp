/*
 * Returns the album's title, or an empty string without an album.
 */
#include "Views/Content/Tracks/Columns/AlbumTableColumnView.h"

#include "Models/Album.h"

QString AlbumTableColumnView::text(const Track& track)
{
    return track.album() ? track.album()->title : QString();
}
