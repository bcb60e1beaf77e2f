#pragma once

#include "Models/Track.h"
#include "Services/MediaPlayer.h"

#include <QList>
#include <QObject>

#include <memory>
#include <optional>

class Librarian;

// Decides what plays: the current track, the queue of tracks to play next and the history of
// tracks played, with shuffle and repeat. Fills an empty queue from the librarian's loaded track
// list, refills it as it runs low and hands the current track to its player. Main thread only.
class Discjockey : public QObject
{
    Q_OBJECT
    Q_PROPERTY(MediaPlayer* player READ player CONSTANT)
    Q_PROPERTY(bool isRepeating READ isRepeating WRITE setIsRepeating NOTIFY isRepeatingChanged)
    Q_PROPERTY(bool isShuffling READ isShuffling WRITE setIsShuffling NOTIFY isShufflingChanged)
    Q_PROPERTY(std::optional<Track> currentTrack READ currentTrack NOTIFY currentTrackChanged)
    Q_PROPERTY(QList<Track> queue READ queue NOTIFY queueChanged)
    Q_PROPERTY(QList<Track> playedQueue READ playedQueue NOTIFY playedQueueChanged)
    Q_PROPERTY(bool hasTracksToPlay READ hasTracksToPlay NOTIFY hasTracksToPlayChanged)
    Q_PROPERTY(bool hasPlayedTracks READ hasPlayedTracks NOTIFY hasPlayedTracksChanged)

public:
    // Takes the given player, or creates a MediaPlayer when none is given; either way the
    // player's back reference is set to this controller.
    explicit Discjockey(Librarian* librarian, std::unique_ptr<MediaPlayer> player = {},
                        QObject* parent = nullptr);
    ~Discjockey() override;

    MediaPlayer* player() const { return m_player.get(); }
    Librarian* librarian() const { return m_librarian; }

    bool isRepeating() const { return m_isRepeating; }
    bool isShuffling() const { return m_isShuffling; }
    void setIsRepeating(bool value);
    void setIsShuffling(bool value);

    const std::optional<Track>& currentTrack() const { return m_currentTrack; }
    const QList<Track>& queue() const { return m_queue; }
    const QList<Track>& playedQueue() const { return m_playedQueue; }
    bool hasTracksToPlay() const { return !m_queue.isEmpty(); }
    bool hasPlayedTracks() const { return !m_playedQueue.isEmpty(); }

    void queueTrack(const Track& track); // at the end of the queue
    void queueNext(const Track& track);  // at the head of the queue
    void clearQueue();                   // current track, queue and history

    // Starts or resumes playback. With clear, first empties the current track, the queue and the
    // history and builds the queue from the selection.
    void play(bool clear = false);
    // Hands the current track to the player unless the player already holds it.
    void playTrackCurrentTrack();
    // Moves to the next track, refilling the queue first. Returns false, changing nothing, when
    // there is no track to move to.
    bool next();
    // Moves back to the last played track; nothing happens while the history is empty.
    void previous();
    void pause();

    bool isCurrentTrack(const Track& track) const;

    // Refills start below this many queued tracks; each refill asks for this many followers.
    static constexpr qsizetype RefillThreshold = 25;
    // The last position of the first stretch of the list that a repeat or a fresh queue takes.
    static constexpr qsizetype InitialQueueLast = 50;

signals:
    void isRepeatingChanged();
    void isShufflingChanged();
    void currentTrackChanged();
    void queueChanged();
    void playedQueueChanged();
    void hasTracksToPlayChanged();
    void hasPlayedTracksChanged();

private:
    void refill();
    void handToPlayer(); // unconditionally, for moves of the queue while playing
    void resumeOrHandToPlayer();
    void setCurrentTrack(std::optional<Track> track);
    void setQueue(QList<Track> queue);
    void setPlayedQueue(QList<Track> played);

    Librarian* m_librarian;
    bool m_isRepeating = false;
    bool m_isShuffling = false;
    std::optional<Track> m_currentTrack;
    QList<Track> m_queue;
    QList<Track> m_playedQueue;
    std::unique_ptr<MediaPlayer> m_player;
};
