/*
 * Returns the artist's name, or an empty string without an artist.
 */
#include "Views/Content/Tracks/Columns/ArtistTableColumnView.h"

#include "Models/Artist.h"

QString ArtistTableColumnView::text(const Track& track)
{
    return track.artist() ? track.artist()->name : QString();
}
