#pragma once

#include "Models/Track.h"

#include <QString>

#include <optional>

// The duration cell: whole seconds as "MM:SS" (minutes at least two digits), or "H:MM:SS" above
// one hour. Fractions go to the nearest second, halves to the even one. Empty without a duration,
// and for a duration that is not a finite, non-negative number.
class DurationTableColumnView
{
public:
    static QString text(const Track& track);
    static QString format(std::optional<double> seconds);
};
