/*
 * Plays each track in a new FilePlayer attached to the shared mixer, which feeds the audio engine;
 * crossfades ramp the volumes of outgoing and incoming players with one timer per player held in
 * m_ramps. m_attached holds every player on the mixer, and m_fadingOut holds the outgoing ones
 * that still sound; detach removes a player from both lists, its ramp, the tick and the mixer. A
 * position timer follows m_tickPlayer, publishes time and progress, and asks m_dj for the next
 * track once the remaining time is within the crossfade duration. Completion reports from players
 * are queued and change state only for the current player. m_currentStopped and m_currentEnded
 * tell a stop apart from a natural end.
 */
#include "Services/MediaPlayer.h"

#include "Lib/Preferences.h"
#include "Platform/AudioEngine.h"
#include "Platform/FilePlayer.h"
#include "Platform/Mixer.h"
#include "Platform/PlaybackFile.h"
#include "Services/Discjockey.h"

#include <QPointer>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// NaN, infinity or a negative value means no crossfade; larger values are capped, so 25 becomes
// MaxCrossfadeDuration (10).
double validCrossfade(double seconds)
{
    if (!std::isfinite(seconds) || seconds < 0)
        return 0;
    return std::min(seconds, MediaPlayer::MaxCrossfadeDuration);
}

float validVolume(float value)
{
    if (!std::isfinite(value))
        return 1.0f;
    return std::clamp(value, 0.0f, 1.0f);
}

// A saved device id: a whole number that fits 32 bits unsigned.
std::optional<quint32> parseDeviceId(const QVariant& value)
{
    if (!value.isValid())
        return std::nullopt;
    bool ok = false;
    // Reading through a trimmed string accepts a stored number or its text form; values above
    // 4294967295 are rejected rather than truncated.
    const qulonglong id = value.toString().trimmed().toULongLong(&ok);
    if (!ok || id > std::numeric_limits<quint32>::max())
        return std::nullopt;
    return quint32(id);
}

} // namespace

MediaPlayer::MediaPlayer(QObject* parent)
    : QObject(parent)
    , m_mixer(std::make_shared<Mixer>())
{
    {
        // The volume is restored only when the key exists; a stored value that is not a number
        // gives 1, and a missing key leaves the mixer's own volume.
        const auto settings = Preferences::settings();
        const QVariant saved = settings->value(PreferredVolumeKey);
        if (saved.isValid()) {
            bool ok = false;
            const float value = saved.toFloat(&ok);
            m_mixer->setVolume(ok ? validVolume(value) : 1.0f);
        }
    }
    // The mixer already exists, so it can be the engine's output; loadDevice then selects the
    // saved device only if it is still present.
    m_audioEngine = std::make_unique<AudioEngine>();
    m_audioEngine->setOutput(m_mixer);
    loadDevice();

    m_positionTimer.setTimerType(Qt::PreciseTimer);
    // With PositionTickSeconds at 1.0 the interval is 1000 ms.
    m_positionTimer.setInterval(int(PositionTickSeconds * 1000));
    connect(&m_positionTimer, &QTimer::timeout, this, &MediaPlayer::tick);
}

MediaPlayer::~MediaPlayer()
{
    // The tick and every ramp are stopped before the engine goes, so their timeouts do not touch
    // players during teardown.
    m_positionTimer.stop();
    stopAllRamps();
    // Close the output before the players and the mixer it renders go away.
    m_audioEngine.reset();
}

// --- preferences -------------------------------------------------------------------------------

double MediaPlayer::crossfadeDuration() const
{
    const QVariant value = Preferences::settings()->value(CrossfadeDurationKey);
    if (!value.isValid())
        return 0;
    bool ok = false;
    const double seconds = value.toDouble(&ok);
    return ok ? validCrossfade(seconds) : 0;
}

void MediaPlayer::setCrossfadeDuration(double seconds)
{
    // The old value is read first so the signal fires only on a real change; the clamped value is
    // stored even when it is equal.
    const double before = crossfadeDuration();
    const double value = validCrossfade(seconds);
    Preferences::settings()->setValue(CrossfadeDurationKey, value);
    if (value != before)
        emit crossfadeDurationChanged();
}

float MediaPlayer::volume() const
{
    return m_mixer->volume();
}

void MediaPlayer::setVolume(float value)
{
    // Same pattern as the crossfade setter: store the clamped value, apply it, and signal only
    // when it differs.
    const float before = volume();
    value = validVolume(value);
    Preferences::settings()->setValue(PreferredVolumeKey, value);
    m_mixer->setVolume(value);
    if (value != before)
        emit volumeChanged();
}

// --- devices -----------------------------------------------------------------------------------

QList<OutputDevice> MediaPlayer::outputDevices() const
{
    return AudioEngine::outputDevices();
}

bool MediaPlayer::isEngineRunning() const
{
    return m_audioEngine->isRunning();
}

std::optional<OutputDevice> MediaPlayer::currentDevice() const
{
    return m_audioEngine->currentOutputDevice();
}

std::optional<OutputDevice> MediaPlayer::savedDevice() const
{
    const std::optional<quint32> id = parseDeviceId(Preferences::settings()->value(SavedDeviceKey));
    if (!id)
        return std::nullopt;
    // Only a device that can play counts; one that is gone means the default output.
    const QList<OutputDevice> devices = outputDevices();
    // Devices are matched by id alone.
    const auto found = std::find_if(devices.begin(), devices.end(),
                                    [&](const OutputDevice& d) { return d.id == *id; });
    if (found == devices.end())
        return std::nullopt;
    return *found;
}

void MediaPlayer::loadDevice()
{
    // Without a usable saved device nothing is selected, and the engine keeps whatever output it
    // has.
    if (const std::optional<OutputDevice> device = savedDevice())
        m_audioEngine->setOutputDevice(*device);
}

void MediaPlayer::stopOutput()
{
    // Published state is cleared first, then the engine and every player stop; m_currentStopped
    // makes the current player refuse seeks and lets its completion report end playback.
    setIsPlaying(false);
    setCurrentTrack(std::nullopt);
    m_audioEngine->stop();
    for (const auto& player : m_fadingOut)
        player->stop();
    if (m_currentAudioPlayer) {
        m_currentStopped = true;
        m_currentAudioPlayer->stop();
    }
    stopUpdatingCurrentTime();
}

void MediaPlayer::setDevice(const OutputDevice& device)
{
    // The id is stored before loadDevice, which reads it back through savedDevice.
    Preferences::settings()->setValue(SavedDeviceKey, device.id);
    stopOutput();
    loadDevice();
}

void MediaPlayer::unsetDevice()
{
    Preferences::settings()->remove(SavedDeviceKey);
    stopOutput();
    // The old engine is destroyed before a new one is made, which drops its device choice; the
    // mixer is reattached as the new engine's output.
    m_audioEngine.reset();
    m_audioEngine = std::make_unique<AudioEngine>();
    m_audioEngine->setOutput(m_mixer);
    loadDevice();
}

void MediaPlayer::terminate()
{
    // Unlike stopOutput, this leaves the published track, playing flag and tick untouched.
    for (const auto& player : m_fadingOut)
        player->stop();
    if (m_currentAudioPlayer) {
        m_currentStopped = true;
        m_currentAudioPlayer->stop();
    }
    m_audioEngine->stop();
}

// --- playback ----------------------------------------------------------------------------------

double MediaPlayer::currentSongDuration() const
{
    return m_currentAudioPlayer ? m_currentAudioPlayer->duration() : 0;
}

std::shared_ptr<FilePlayer> MediaPlayer::prevAudioPlayer() const
{
    return m_fadingOut.isEmpty() ? nullptr : m_fadingOut.last();
}

void MediaPlayer::play(const Track& track)
{
    std::unique_ptr<PlaybackFile> file = track.audioFile();
    if (!file)
        return;

    auto player = std::make_shared<FilePlayer>();
    QPointer<MediaPlayer> self(this);
    std::weak_ptr<FilePlayer> weak = player;
    player->setCompletionHandler([self, weak] {
        if (self)
            self->songCompletionHandler(weak);
    });
    // The player joins the mixer before loading; if loading or the engine start fails, it is
    // removed again and the current state is kept.
    m_mixer->addInput(player);
    if (!player->load(std::move(file)) || !m_audioEngine->start()) {
        // Like a file that does not open: what was playing goes on.
        m_mixer->removeInput(player);
        return;
    }
    m_attached.append(player);

    const double fadeDuration = crossfadeDuration();
    const std::shared_ptr<FilePlayer> old = m_currentAudioPlayer;
    // A crossfade runs only while playing: the new player starts silent, and the old one joins
    // m_fadingOut. With a crossfade set but nothing playing, the old player is neither paused nor
    // kept, so detachAllBut releases it.
    if (fadeDuration > 0) {
        if (m_isPlaying) {
            player->setVolume(0);
            // Earlier ramps stop here; every outgoing player sinks from where it is now.
            stopAllRamps();
            if (old)
                m_fadingOut.append(old);
            for (const auto& outgoing : m_fadingOut)
                fade(outgoing, 0.0f, fadeDuration);
            fade(player, 1.0f, fadeDuration);
        }
    } else if (old) {
        old->pause();
    }

    // The tick is stopped while it still points at the old player and is restarted on the new one
    // below.
    stopUpdatingCurrentTime();
    player->play();

    setIsPlaying(true);
    // This also clears the ended and stopped flags that belonged to the previous player.
    setCurrentAudioPlayer(player);
    setCurrentTrack(track);
    startUpdatingCurrentTime();

    // Players that nothing refers to any more (the old one of a change without crossfade) are
    // released, so open files and decode threads do not pile up.
    QList<FilePlayer*> keep{player.get()};
    for (const auto& outgoing : m_fadingOut)
        keep.append(outgoing.get());
    detachAllBut(keep);
}

void MediaPlayer::pause()
{
    for (const auto& player : m_fadingOut)
        player->pause();
    if (m_currentAudioPlayer)
        m_currentAudioPlayer->pause();
    setIsPlaying(false);
    stopUpdatingCurrentTime();
}

void MediaPlayer::resume()
{
    // After stopOutput or a completion report has cleared the track, resume does nothing.
    if (!m_currentTrack)
        return;
    for (const auto& player : m_fadingOut)
        player->resume();
    if (m_currentAudioPlayer)
        m_currentAudioPlayer->resume();
    setIsPlaying(true);
    startUpdatingCurrentTime();
}

void MediaPlayer::seek(double seconds)
{
    // No current track (idle, or after a device change) or a stopped player: nothing to move.
    if (!m_currentAudioPlayer || !m_currentTrack || m_currentStopped || !std::isfinite(seconds))
        return;
    // A local copy keeps the player alive through the pause and resume below.
    const std::shared_ptr<FilePlayer> player = m_currentAudioPlayer;
    const double duration = player->duration();
    if (!(duration > 0))
        return; // a file of unknown length has no positions to move to

    // Pausing first and resuming after restarts the tick, so the new position is published at
    // once; a seek made while paused therefore starts playback too.
    if (m_isPlaying)
        pause();
    // The player is given the difference from its current time: moving from 30 s to 45 s passes
    // 15.
    const double offset = seconds - player->currentTime();
    if (offset != 0) {
        // For a 200 s file, targets of 0 or 200 stop the player; a target inside the file clears
        // m_currentEnded because the position moves back into the file.
        if (seconds <= 0 || seconds >= duration)
            m_currentStopped = true; // the player stops; its completion report ends playback
        else
            m_currentEnded = false;
        player->seek(offset);
    }
    resume();
}

bool MediaPlayer::hasPlayedToEnd() const
{
    if (!m_currentAudioPlayer || !m_currentTrack)
        return false;
    const double duration = m_currentAudioPlayer->duration();
    // Either the completion handler has flagged the end, or the position has reached a known
    // duration.
    return m_currentEnded || (duration > 0 && m_currentAudioPlayer->currentTime() >= duration);
}

// --- volume ramps ------------------------------------------------------------------------------

QTimer* MediaPlayer::fade(const std::shared_ptr<FilePlayer>& player, float targetVolume,
                          double duration)
{
    // An earlier ramp on the same player is cancelled, so two timers never step one volume.
    stopRamp(player.get());
    const float difference = targetVolume - player->volume();
    // Shorter than one step (but above 0) ramps in one step.
    const int steps = std::max(1, int(duration * 10));
    const double interval = duration / steps;
    const float increment = difference / float(steps);

    auto* timer = new QTimer(this);
    timer->setTimerType(Qt::PreciseTimer);
    timer->setInterval(std::max(1, int(std::lround(interval * 1000))));
    m_ramps.insert(player.get(), timer);
    std::weak_ptr<FilePlayer> weak = player;
    // The counter is captured by value into a mutable lambda, so each timer counts its own steps.
    int counter = 0;
    connect(timer, &QTimer::timeout, this, [this, timer, weak, counter, steps, increment,
                                            targetVolume]() mutable {
        const std::shared_ptr<FilePlayer> target = weak.lock();
        if (!target) {
            // The player no longer exists, so the entry is found by its timer rather than by its
            // key.
            for (auto it = m_ramps.begin(); it != m_ramps.end(); ++it) {
                if (it.value() == timer) {
                    m_ramps.erase(it);
                    break;
                }
            }
            timer->stop();
            timer->deleteLater();
            return;
        }
        if (counter < steps) {
            target->setVolume(target->volume() + increment);
            ++counter;
            return;
        }
        // After the last increment, one more timeout sets the exact target to remove float
        // rounding, so a ramp takes steps + 1 timeouts.
        target->setVolume(targetVolume);
        stopRamp(target.get());
        // A faded-out player has nothing more to say: release it.
        if (targetVolume <= 0 && target != m_currentAudioPlayer)
            detach(target);
    });
    timer->start();
    return timer;
}

void MediaPlayer::stopRamp(FilePlayer* player)
{
    // take removes the entry and returns null when the player has no ramp.
    QTimer* timer = m_ramps.take(player);
    if (!timer)
        return;
    timer->stop();
    timer->deleteLater();
}

void MediaPlayer::stopAllRamps()
{
    for (QTimer* timer : std::as_const(m_ramps)) {
        timer->stop();
        timer->deleteLater();
    }
    m_ramps.clear();
}

// --- position tick -----------------------------------------------------------------------------

void MediaPlayer::startUpdatingCurrentTime()
{
    if (!m_currentAudioPlayer)
        return;
    // Restarting replaces a running tick: there is only ever one.
    m_positionTimer.stop();
    // The tick reads m_tickPlayer; detach stops the tick when that player is released.
    m_tickPlayer = m_currentAudioPlayer;
    const double time = m_tickPlayer->currentTime();
    // Publishing here shows the position at once rather than after the first interval.
    setCurrentTime(time);
    setCurrentProgress(calculateProgress(float(time)));
    m_positionTimer.start();
}

void MediaPlayer::stopUpdatingCurrentTime()
{
    m_positionTimer.stop();
    m_tickPlayer.reset();
}

void MediaPlayer::tick()
{
    const std::shared_ptr<FilePlayer> player = m_tickPlayer;
    if (!player)
        return;
    const double time = player->currentTime();
    setCurrentTime(time);
    setCurrentProgress(calculateProgress(float(time)));

    const double duration = currentSongDuration();
    const bool isCurrent = player == m_currentAudioPlayer;
    const bool ended = (isCurrent && m_currentEnded) || (duration > 0 && time >= duration);
    // Without a known duration the advance waits for the real end of the file.
    const bool due = duration > 0 ? duration - time <= crossfadeDuration() : ended;
    if (!due || !m_dj)
        return;
    if (m_dj->next())
        return;
    // Nothing can follow and the file is over: stop ticking instead of asking every second.
    if (ended && m_currentAudioPlayer == player && m_isPlaying)
        pause();
}

float MediaPlayer::calculateProgress(float time) const
{
    const double duration = currentSongDuration();
    if (!(duration > 0) || !std::isfinite(duration) || !std::isfinite(time))
        return 0;
    // Time over one percent of the duration gives percent, then a fraction: 50 s of 200 s gives
    // 25, then 0.25.
    const float progress = float((time / (duration / 100)) / 100);
    return std::clamp(progress, 0.0f, 1.0f);
}

// --- completion --------------------------------------------------------------------------------

void MediaPlayer::songCompletionHandler(const std::weak_ptr<FilePlayer>& reporter)
{
    // Queued, so it runs after the operation in progress (such as the seek that stopped it).
    QMetaObject::invokeMethod(this, [this, reporter] {
        const std::shared_ptr<FilePlayer> player = reporter.lock();
        // Reports of players that are no longer current change nothing.
        if (!player || player != m_currentAudioPlayer)
            return;
        // A report while the player is still playing is a natural end, not a stop.
        if (!m_currentStopped && player->isPlaying()) {
            m_currentEnded = true; // played to the end; still counts as playing
            return;
        }
        if (!m_currentStopped && player->currentTime() > 0) {
            m_currentEnded = true; // paused right at its end
            return;
        }
        // A stopped player, or one at time 0, ends playback: track, playing flag and tick are all
        // cleared.
        setCurrentTrack(std::nullopt);
        setIsPlaying(false);
        stopUpdatingCurrentTime();
    }, Qt::QueuedConnection);
}

// --- player bookkeeping ------------------------------------------------------------------------

void MediaPlayer::detach(const std::shared_ptr<FilePlayer>& player)
{
    // The ramp, lists and tick are cleared before the player leaves the mixer.
    stopRamp(player.get());
    m_fadingOut.removeAll(player);
    m_attached.removeAll(player);
    if (m_tickPlayer == player)
        stopUpdatingCurrentTime();
    m_mixer->removeInput(player);
}

void MediaPlayer::detachAllBut(const QList<FilePlayer*>& keep)
{
    // A copy is iterated because detach removes entries from m_attached.
    const QList<std::shared_ptr<FilePlayer>> attached = m_attached;
    for (const auto& player : attached) {
        if (!keep.contains(player.get()))
            detach(player);
    }
}

void MediaPlayer::setCurrentAudioPlayer(std::shared_ptr<FilePlayer> player)
{
    m_currentAudioPlayer = std::move(player);
    m_currentEnded = false;
    m_currentStopped = false;
    const double duration = currentSongDuration();
    // Compared with the last published value, so a new track of the same length emits nothing.
    if (duration != m_lastPublishedDuration) {
        m_lastPublishedDuration = duration;
        emit currentSongDurationChanged();
    }
}

// --- observable state --------------------------------------------------------------------------

void MediaPlayer::setIsPlaying(bool value)
{
    // Each setter here signals only on a change, so repeated calls with the same value stay quiet.
    if (m_isPlaying == value)
        return;
    m_isPlaying = value;
    emit isPlayingChanged();
}

void MediaPlayer::setCurrentTrack(std::optional<Track> track)
{
    if (m_currentTrack == track)
        return;
    m_currentTrack = std::move(track);
    emit currentTrackChanged();
}

void MediaPlayer::setCurrentTime(double seconds)
{
    if (m_currentTime == seconds)
        return;
    m_currentTime = seconds;
    emit currentTimeChanged();
}

void MediaPlayer::setCurrentProgress(float progress)
{
    if (m_currentProgress == progress)
        return;
    m_currentProgress = progress;
    emit currentProgressChanged();
}
