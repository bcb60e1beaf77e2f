/*
 * Writes a positive track number and adds " of N" only for a positive total: number 3 with total 0
 * gives "3".
 */
#include "Views/Content/Tracks/Columns/TrackNumberTableColumnView.h"

QString TrackNumberTableColumnView::text(const Track& track)
{
    if (!track.trackNumber() || *track.trackNumber() <= 0)
        return QString();
    QString suffix;
    if (track.trackTotal() && *track.trackTotal() > 0)
        suffix = QStringLiteral(" of ") + QString::number(*track.trackTotal());
    return QString::number(*track.trackNumber()) + suffix;
}
