#pragma once

#include "Models/Track.h"

#include <QString>

// The disc-number cell: the number in plain digits, whatever its value; empty without one.
class DiscNumberTableColumnView
{
public:
    static QString text(const Track& track);
};
