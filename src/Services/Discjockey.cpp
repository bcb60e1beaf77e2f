#include "Services/Discjockey.h"

#include "Services/Librarian.h"
#include "Services/MediaPlayer.h"

Discjockey::Discjockey(Librarian* librarian, std::unique_ptr<MediaPlayer> player, QObject* parent)
    : QObject(parent)
    , m_librarian(librarian)
    , m_player(player ? std::move(player) : std::make_unique<MediaPlayer>())
{
    m_player->setDj(this);
}

Discjockey::~Discjockey()
{
    // The player outlives nothing that refers to it, but its tick must not reach back here
    // while it is being torn down.
    m_player->setDj(nullptr);
}

void Discjockey::setIsRepeating(bool value)
{
    if (m_isRepeating == value)
        return;
    m_isRepeating = value;
    emit isRepeatingChanged();
}

void Discjockey::setIsShuffling(bool value)
{
    if (m_isShuffling == value)
        return;
    m_isShuffling = value;
    emit isShufflingChanged();
}

void Discjockey::setCurrentTrack(std::optional<Track> track)
{
    if (m_currentTrack == track)
        return;
    m_currentTrack = std::move(track);
    emit currentTrackChanged();
}

void Discjockey::setQueue(QList<Track> queue)
{
    const bool had = !m_queue.isEmpty();
    m_queue = std::move(queue);
    emit queueChanged();
    if (had != !m_queue.isEmpty())
        emit hasTracksToPlayChanged();
}

void Discjockey::setPlayedQueue(QList<Track> played)
{
    const bool had = !m_playedQueue.isEmpty();
    m_playedQueue = std::move(played);
    emit playedQueueChanged();
    if (had != !m_playedQueue.isEmpty())
        emit hasPlayedTracksChanged();
}

void Discjockey::queueTrack(const Track& track)
{
    QList<Track> queue = m_queue;
    queue.append(track);
    setQueue(std::move(queue));
}

void Discjockey::queueNext(const Track& track)
{
    QList<Track> queue = m_queue;
    queue.prepend(track);
    setQueue(std::move(queue));
}

void Discjockey::clearQueue()
{
    setCurrentTrack(std::nullopt);
    if (!m_queue.isEmpty())
        setQueue({});
    if (!m_playedQueue.isEmpty())
        setPlayedQueue({});
}

void Discjockey::play(bool clear)
{
    if (clear)
        clearQueue();

    if (!m_currentTrack) {
        if (m_queue.isEmpty()) {
            QList<Track> built = m_librarian->tracksToQueue(m_isShuffling, m_isRepeating);
            // A selection that no longer matches anything in the list (it was made under another
            // filter) builds nothing; start from the top of the list then, as with no selection.
            if (built.isEmpty())
                built = m_librarian->getTracksFromTo(0, InitialQueueLast);
            if (!built.isEmpty())
                setQueue(std::move(built));
        }
        if (!next() || m_player->isPlaying())
            return; // nothing to play, or next() has handed the new track over already
    }
    resumeOrHandToPlayer();
}

void Discjockey::resumeOrHandToPlayer()
{
    // Paused on this very track: go on with it. Played to its end (the queue ran out), going
    // on would play nothing: it starts over.
    if (m_player->currentTrack() == m_currentTrack && !m_player->hasPlayedToEnd())
        m_player->resume();
    else
        handToPlayer();
}

void Discjockey::playTrackCurrentTrack()
{
    if (!m_currentTrack || m_player->currentTrack() == m_currentTrack)
        return;
    m_player->play(*m_currentTrack);
}

void Discjockey::handToPlayer()
{
    if (m_currentTrack)
        m_player->play(*m_currentTrack);
}

void Discjockey::refill()
{
    const QList<Track>& listed = m_librarian->tracks();
    QList<Track> more;
    if (m_isRepeating && m_queue.size() == 1 && !listed.isEmpty()
        && m_queue.first().id() == listed.last().id()) {
        more = m_librarian->getTracksFromTo(0, InitialQueueLast);
    } else {
        std::optional<Track> anchor;
        if (!m_queue.isEmpty())
            anchor = m_queue.last();
        else if (!listed.isEmpty())
            anchor = listed.first();
        if (anchor)
            more = m_librarian->getTracksFollowing(*anchor, RefillThreshold);
    }
    if (more.isEmpty())
        return;
    QList<Track> queue = m_queue;
    queue.append(more);
    setQueue(std::move(queue));
}

bool Discjockey::next()
{
    if (m_queue.size() < RefillThreshold)
        refill();
    if (m_queue.isEmpty())
        return false;

    if (m_currentTrack) {
        QList<Track> played = m_playedQueue;
        played.append(*m_currentTrack);
        setPlayedQueue(std::move(played));
    }
    QList<Track> queue = m_queue;
    Track head = queue.takeFirst();
    setQueue(std::move(queue));
    setCurrentTrack(std::move(head));

    // Handed over even when an equal value is playing (repeat over a one-track list, or the
    // playing track queued next): the move starts it anew instead of leaving silence.
    if (m_player->isPlaying())
        handToPlayer();
    return true;
}

void Discjockey::previous()
{
    if (m_playedQueue.isEmpty())
        return;

    if (m_currentTrack)
        queueNext(*m_currentTrack);
    QList<Track> played = m_playedQueue;
    Track last = played.takeLast();
    setPlayedQueue(std::move(played));
    setCurrentTrack(std::move(last));

    if (m_player->isPlaying())
        handToPlayer();
}

void Discjockey::pause()
{
    m_player->pause();
}

bool Discjockey::isCurrentTrack(const Track& track) const
{
    return m_currentTrack && m_currentTrack->id() == track.id();
}
