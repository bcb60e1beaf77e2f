#pragma once

#include "Models/Track.h"

#include <QString>

// The track-number cell: "3" or "3 of 12"; empty when the number is absent or not above 0.
class TrackNumberTableColumnView
{
public:
    static QString text(const Track& track);
};
