/*
 * Returns the genre's name, or an empty string without a genre.
 */
#include "Views/Content/Tracks/Columns/GenreTableColumnView.h"

#include "Models/Genre.h"

QString GenreTableColumnView::text(const Track& track)
{
    return track.genre() ? track.genre()->name : QString();
}
