#pragma once

#include "Services/MediaPlayer.h"

#include <QList>

namespace TestSupport {

// Plays nothing: records what the controller asks of it and keeps the state a player would.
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

    QList<Track> played;
    int pauses = 0;
    int resumes = 0;
};

} // namespace TestSupport
