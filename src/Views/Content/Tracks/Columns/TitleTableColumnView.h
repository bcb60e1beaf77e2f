#pragma once

#include "Models/Track.h"

#include <QString>

// The title cell: the title as it stands; for an absent or empty title the file path, drawn
// faintly so an untitled track is still recognisable by its file.
class TitleTableColumnView
{
public:
    static constexpr double UntitledOpacity = 0.2;

    static bool hasTitle(const Track& track);
    static QString text(const Track& track);
    // 1.0 for a title, UntitledOpacity for the file path.
    static double opacity(const Track& track);
};
