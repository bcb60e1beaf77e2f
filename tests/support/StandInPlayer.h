#pragma once

#include "Services/MediaPlayer.h"

#include <QList>

namespace TestSupport {

// A media player that plays nothing: it records what it is asked and keeps the state a player
// would. Tests may also set its state directly.
class StandInPlayer : public MediaPlayer
{
public:
    void play(const Track& track) override
    {
        played.append(track);
        setIsPlaying(true);
        setCurrentTrack(track);
    }
    void pause() override
    {
        ++pauses;
        setIsPlaying(false);
    }
    void resume() override
    {
        ++resumes;
        if (currentTrack())
            setIsPlaying(true);
    }

    void hold(std::optional<Track> track, bool playing)
    {
        setCurrentTrack(std::move(track));
        setIsPlaying(playing);
    }

    QList<Track> played;
    int pauses = 0;
    int resumes = 0;
};

} // namespace TestSupport
