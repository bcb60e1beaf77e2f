/*
 * Returns the album artist's name, or an empty string without one.
 */
#include "Views/Content/Tracks/Columns/AlbumArtistTableColumnView.h"

#include "Models/Artist.h"

QString AlbumArtistTableColumnView::text(const Track& track)
{
    return track.albumArtist() ? track.albumArtist()->name : QString();
}
