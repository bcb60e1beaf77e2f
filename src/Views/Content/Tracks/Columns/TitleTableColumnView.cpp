/*
 * Uses the title when present and non-empty, otherwise the file path at UntitledOpacity; hasTitle
 * decides both the text and the opacity.
 */
#include "Views/Content/Tracks/Columns/TitleTableColumnView.h"

bool TitleTableColumnView::hasTitle(const Track& track)
{
    return track.title() && !track.title()->isEmpty();
}

QString TitleTableColumnView::text(const Track& track)
{
    return hasTitle(track) ? *track.title() : track.filePath();
}

double TitleTableColumnView::opacity(const Track& track)
{
    return hasTitle(track) ? 1.0 : UntitledOpacity;
}
