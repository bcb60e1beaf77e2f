/*
 * Formats a present BPM with QString::number, otherwise returns an empty string.
 */
#include "Views/Content/Tracks/Columns/BpmTableColumnView.h"

QString BpmTableColumnView::text(const Track& track)
{
    return track.bpm() ? QString::number(*track.bpm()) : QString();
}
