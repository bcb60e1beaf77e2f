#pragma once

#include "Models/PersistentId.h"
#include "Models/Track.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

class MediaPlayer;
class QVariantAnimation;

// The now-playing cell of every row: "play.fill" while the player plays, "pause.fill" otherwise,
// opaque only on the row of the player's current track. Changes of the current track fade the old
// and the new row with a spring; a change of the playing flag cross-fades the two symbols.
// Watches only the player's current track and playing flag (never its position tick) and asks
// for a repaint of exactly the rows whose cell changes.
class IsPlayingTableColumnView : public QObject
{
    Q_OBJECT

public:
    explicit IsPlayingTableColumnView(MediaPlayer* player, QObject* parent = nullptr);
    ~IsPlayingTableColumnView() override;

    // The row's track is the one the player holds.
    static bool isPlaying(const std::optional<Track>& playerTrack, const Track& track);
    static QString symbolName(bool playerIsPlaying);
    // The spring of the animations (response 0.5 s, damping fraction 0.7) as an easing curve
    // over SpringDurationMs; may overshoot 1 slightly.
    static double spring(double progress);
    static constexpr int SpringDurationMs = 800;

    // What a row's cell draws now.
    double opacity(const PersistentId& trackId) const;
    QString symbol() const;
    // While the symbols cross-fade: the symbol being replaced and how far the swap has come (0..1).
    QString previousSymbol() const { return m_previousSymbol; }
    double swapProgress() const;
    // A fade or a symbol swap is under way.
    bool isAnimating() const { return !m_fades.isEmpty() || m_swap; }
    // The running fade of a row's symbol, if any (exposed for tests).
    QVariantAnimation* fadeOf(const PersistentId& trackId) const { return m_fades.value(trackId); }

signals:
    // The cell of the track with this id must be drawn again.
    void cellChanged(const PersistentId& trackId);

private:
    void currentTrackChanged();
    void playingChanged();
    void fade(const PersistentId& id, double from, double to);
    double restingOpacity(const PersistentId& id) const;

    QPointer<MediaPlayer> m_player;
    std::optional<PersistentId> m_current;
    bool m_playing = false;
    QHash<PersistentId, QVariantAnimation*> m_fades;
    QVariantAnimation* m_swap = nullptr;
    QString m_previousSymbol;
};
