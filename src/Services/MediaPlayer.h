#pragma once

#include "Models/Track.h"
#include "Platform/OutputDevice.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QTimer>

#include <memory>
#include <optional>

class AudioEngine;
class Discjockey;
class FilePlayer;
class Mixer;

// The audio output: each track plays in a new file player attached to the one mixer, which is
// the engine's output. Crossfades between consecutive tracks, publishes the playing state and
// position, advances the queue through its controller, keeps the master volume, the crossfade
// duration and the output device in the preferences. Main thread only.
class MediaPlayer : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isPlaying READ isPlaying NOTIFY isPlayingChanged)
    Q_PROPERTY(std::optional<Track> currentTrack READ currentTrack NOTIFY currentTrackChanged)
    Q_PROPERTY(double currentTime READ currentTime NOTIFY currentTimeChanged)
    Q_PROPERTY(float currentProgress READ currentProgress NOTIFY currentProgressChanged)
    Q_PROPERTY(double currentSongDuration READ currentSongDuration NOTIFY currentSongDurationChanged)
    Q_PROPERTY(float volume READ volume WRITE setVolume NOTIFY volumeChanged)
    Q_PROPERTY(double crossfadeDuration READ crossfadeDuration WRITE setCrossfadeDuration NOTIFY crossfadeDurationChanged)

public:
    // Preference keys.
    static inline const QString SavedDeviceKey = QStringLiteral("savedDeviceID");
    static inline const QString PreferredVolumeKey = QStringLiteral("preferredVolume");
    static inline const QString CrossfadeDurationKey = QStringLiteral("crossfadeDuration");
    static constexpr double MaxCrossfadeDuration = 10.0;
    static constexpr double PositionTickSeconds = 1.0;
    static constexpr double RampStepSeconds = 0.1;

    // Builds the audio graph: the mixer at the saved volume as the output of a new engine, and
    // the saved output device selected when it is present. The engine starts with the first play.
    explicit MediaPlayer(QObject* parent = nullptr);
    ~MediaPlayer() override;

    Discjockey* dj() const { return m_dj; }
    void setDj(Discjockey* dj) { m_dj = dj; }

    bool isPlaying() const { return m_isPlaying; }
    const std::optional<Track>& currentTrack() const { return m_currentTrack; }
    double currentTime() const { return m_currentTime; }
    float currentProgress() const { return m_currentProgress; }
    // Duration of the current file, 0 without one.
    double currentSongDuration() const;

    // The preference, 0..10 seconds (0 when absent or not a usable number).
    double crossfadeDuration() const;
    void setCrossfadeDuration(double seconds);
    // The master volume, 0..1; writing stores it and sets the mixer's volume.
    float volume() const;
    void setVolume(float value);

    // The engine's current output devices (devices that can play).
    virtual QList<OutputDevice> outputDevices() const;
    std::optional<OutputDevice> currentDevice() const;
    // The output device whose id the preferences hold, or none when no id is stored, the stored
    // value is not a 32-bit unsigned number, or no present output device has that id.
    virtual std::optional<OutputDevice> savedDevice() const;

    // Starts the track from its beginning in a new file player, crossfading from or pausing the
    // current one. Nothing changes when the file cannot be opened or the output cannot start.
    virtual void play(const Track& track);
    virtual void pause();
    // Resumes the current track; nothing happens without one.
    virtual void resume();
    // Moves the current track to the given time from its beginning and plays on.
    void seek(double seconds);
    // The current track has been played to the end of its file: resuming would play nothing.
    bool hasPlayedToEnd() const;

    virtual void setDevice(const OutputDevice& device);
    virtual void unsetDevice();
    void loadDevice();
    void terminate();

    // The played fraction of the current file for a time; 0 when the duration is 0 or unknown.
    float calculateProgress(float time) const;

    // Read access for tests and diagnostics.
    const std::shared_ptr<Mixer>& mixer() const { return m_mixer; }
    const std::shared_ptr<FilePlayer>& currentAudioPlayer() const { return m_currentAudioPlayer; }
    std::shared_ptr<FilePlayer> prevAudioPlayer() const;
    int attachedPlayerCount() const { return int(m_attached.size()); }
    bool isEngineRunning() const;
    bool isTicking() const { return m_positionTimer.isActive(); }

signals:
    void isPlayingChanged();
    void currentTrackChanged();
    void currentTimeChanged();
    void currentProgressChanged();
    void currentSongDurationChanged();
    void volumeChanged();
    void crossfadeDurationChanged();

protected:
    // For stand-in players that replace play, pause and resume.
    void setIsPlaying(bool value);
    void setCurrentTrack(std::optional<Track> track);

private:
    QTimer* fade(const std::shared_ptr<FilePlayer>& player, float targetVolume, double duration);
    void stopRamp(FilePlayer* player);
    void stopAllRamps();
    void startUpdatingCurrentTime();
    void stopUpdatingCurrentTime();
    void tick();
    void songCompletionHandler(const std::weak_ptr<FilePlayer>& reporter);
    void detach(const std::shared_ptr<FilePlayer>& player);
    void detachAllBut(const QList<FilePlayer*>& keep);
    void setCurrentAudioPlayer(std::shared_ptr<FilePlayer> player);
    void setCurrentTime(double seconds);
    void setCurrentProgress(float progress);
    void stopOutput();

    Discjockey* m_dj = nullptr;
    std::unique_ptr<AudioEngine> m_audioEngine;
    std::shared_ptr<Mixer> m_mixer;
    // Every file player still attached to the mixer.
    QList<std::shared_ptr<FilePlayer>> m_attached;
    // Players the crossfades have faded out and that still sound, oldest first; the last one is
    // the previous player.
    QList<std::shared_ptr<FilePlayer>> m_fadingOut;
    std::shared_ptr<FilePlayer> m_currentAudioPlayer;
    // The running volume ramp of each player that has one.
    QHash<FilePlayer*, QTimer*> m_ramps;
    QTimer m_positionTimer;
    std::shared_ptr<FilePlayer> m_tickPlayer;
    // The current player has played its file to the end (reported by its completion handler).
    bool m_currentEnded = false;
    // The current player was stopped (seek outside its file, device change): it takes no seeks.
    bool m_currentStopped = false;

    bool m_isPlaying = false;
    std::optional<Track> m_currentTrack;
    double m_currentTime = 0;
    float m_currentProgress = 0;
    double m_lastPublishedDuration = 0;
};
