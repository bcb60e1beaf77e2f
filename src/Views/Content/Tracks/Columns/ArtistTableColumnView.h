#pragma once

#include "Models/Track.h"

#include <QString>

// The artist cell: the artist's name as it stands, empty without an artist.
class ArtistTableColumnView
{
public:
    static QString text(const Track& track);
};
