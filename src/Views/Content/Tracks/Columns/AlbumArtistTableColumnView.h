#pragma once

#include "Models/Track.h"

#include <QString>

// The album-artist cell: the album artist's name as it stands, empty without one.
class AlbumArtistTableColumnView
{
public:
    static QString text(const Track& track);
};
