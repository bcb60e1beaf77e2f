#pragma once

#include "Models/Track.h"

#include <QString>

// The album cell: the album's title as it stands, empty without an album.
class AlbumTableColumnView
{
public:
    static QString text(const Track& track);
};
