#pragma once

#include "Models/Track.h"

#include <QString>

// The BPM cell: the number in plain digits (no grouping), whatever its value; empty without one.
class BpmTableColumnView
{
public:
    static QString text(const Track& track);
};
