#pragma once

#include <functional>
#include <memory>

class Mixer;
class PlaybackFile;

// Plays one loaded file. Created and controlled on the main thread; a decode thread of its own
// reads the file ahead into a lock-free ring that the audio thread renders from, so the whole
// file is never held in memory.
class FilePlayer
{
public:
    FilePlayer();   // empty, not attached, volume 1.0
    ~FilePlayer();  // joins the decode thread (aborting any blocking read first)
    FilePlayer(const FilePlayer&) = delete;
    FilePlayer& operator=(const FilePlayer&) = delete;

    // Called on the main thread (queued) at the end of the file and on stop(); a seek that
    // moves within the file reports nothing.
    void setCompletionHandler(std::function<void()> handler);

    // Positions run from 0 to the file's duration; false (nothing changes) for a null file.
    bool load(std::unique_ptr<PlaybackFile> file);

    void play();    // from the beginning of the file
    void pause();   // only when playing
    void resume();  // only when paused
    void stop();    // position back to 0; reports completion when a file is loaded
    // Moves by a relative offset: 0 moves nothing; a result at or before 0, or at or after the
    // duration, stops (completion reported); otherwise plays on from there.
    void seek(double offsetSeconds);

    double currentTime() const;   // paused position while paused, 0 when stopped, <= duration
    double duration() const;
    bool isPlaying() const;       // stays true after the end of the file (time held at duration)

    float volume() const;
    void setVolume(float volume); // clamped to 0..1; applied smoothly

    bool isAttached() const;

    struct Core;

private:
    friend class Mixer;
    void attach(int sampleRate);
    void detach();
    // Audio thread: adds this player's output into out. With wait set (offline rendering), waits
    // for the decoder instead of rendering silence on an underrun.
    void renderAdd(float* interleavedStereo, int frames, bool wait);

    std::shared_ptr<Core> m_core;
};
