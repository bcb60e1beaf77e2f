#pragma once

#include "Models/Track.h"

#include <QString>

// The genre cell: the genre's name as it stands, empty without a genre.
class GenreTableColumnView
{
public:
    static QString text(const Track& track);
};
