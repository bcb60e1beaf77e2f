/*
 * Formats a present disc number with QString::number, otherwise returns empty.
 */
#include "Views/Content/Tracks/Columns/DiscNumberTableColumnView.h"

QString DiscNumberTableColumnView::text(const Track& track)
{
    return track.discNumber() ? QString::number(*track.discNumber()) : QString();
}
