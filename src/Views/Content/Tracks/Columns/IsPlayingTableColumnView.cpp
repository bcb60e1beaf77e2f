/*
 * Follows the player's current track and playing flag and turns their changes into animations that
 * the table reads while painting. Each track id can have its own fade, which moves that row's
 * opacity along the spring curve. A single swap animation runs from 0 to 1 while the symbol
 * changes. Every animation frame emits cellChanged for the affected row. Finished animations leave
 * the hash or null m_swap, so opacity and swapProgress fall back to their resting values.
 */
#include "Views/Content/Tracks/Columns/IsPlayingTableColumnView.h"

#include "Services/MediaPlayer.h"

#include <QEasingCurve>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

QEasingCurve springCurve()
{
    QEasingCurve curve;
    // The custom curve passes the animation's progress through spring, so values can overshoot the
    // end before settling.
    curve.setCustomType(&IsPlayingTableColumnView::spring);
    return curve;
}

} // namespace

IsPlayingTableColumnView::IsPlayingTableColumnView(MediaPlayer* player, QObject* parent)
    : QObject(parent), m_player(player)
{
    // Without a player nothing is current and the symbol stays "pause.fill" for good.
    if (!player)
        return;
    if (player->currentTrack())
        m_current = player->currentTrack()->id();
    m_playing = player->isPlaying();
    connect(player, &MediaPlayer::currentTrackChanged, this, &IsPlayingTableColumnView::currentTrackChanged);
    connect(player, &MediaPlayer::isPlayingChanged, this, &IsPlayingTableColumnView::playingChanged);
}

IsPlayingTableColumnView::~IsPlayingTableColumnView() = default;

bool IsPlayingTableColumnView::isPlaying(const std::optional<Track>& playerTrack, const Track& track)
{
    return playerTrack && playerTrack->id() == track.id();
}

QString IsPlayingTableColumnView::symbolName(bool playerIsPlaying)
{
    return playerIsPlaying ? QStringLiteral("play.fill") : QStringLiteral("pause.fill");
}

double IsPlayingTableColumnView::spring(double progress)
{
    // A damped spring released from 1 towards 0: response is its undamped period.
    constexpr double response = 0.5;
    constexpr double damping = 0.7;
    // omega is 2π/0.5 ≈ 12.57 rad/s, and omegaD = omega·√(1−0.49) ≈ 8.97 rad/s, the damped
    // frequency.
    const double omega = 2 * std::numbers::pi / response;
    const double omegaD = omega * std::sqrt(1 - damping * damping);
    // Pinned to exactly 1 at the end, so a finished animation rests on its end value.
    if (progress >= 1.0)
        return 1.0;
    // Progress spans 800 ms, so t runs from 0 to 0.8 s. At t=0 the result is 0; at 0.8 s the decay
    // is e^(−0.7·12.57·0.8) ≈ 0.0009, so the value is already about 1.
    const double t = progress * SpringDurationMs / 1000.0;
    const double decay = std::exp(-damping * omega * t);
    return 1.0 - decay * (std::cos(omegaD * t) + damping * omega / omegaD * std::sin(omegaD * t));
}

double IsPlayingTableColumnView::restingOpacity(const PersistentId& id) const
{
    return m_current && *m_current == id ? 1.0 : 0.0;
}

double IsPlayingTableColumnView::opacity(const PersistentId& trackId) const
{
    // A running fade overrides the resting value. It is clamped because the spring overshoots.
    if (QVariantAnimation* running = m_fades.value(trackId))
        return std::clamp(running->currentValue().toDouble(), 0.0, 1.0);
    return restingOpacity(trackId);
}

QString IsPlayingTableColumnView::symbol() const
{
    return symbolName(m_playing);
}

double IsPlayingTableColumnView::swapProgress() const
{
    return m_swap ? std::clamp(m_swap->currentValue().toDouble(), 0.0, 1.0) : 1.0;
}

void IsPlayingTableColumnView::fade(const PersistentId& id, double from, double to)
{
    // A fade still running for this row is stopped and replaced by one starting from the given
    // value.
    if (QVariantAnimation* running = m_fades.take(id)) {
        running->stop();
        running->deleteLater();
    }
    auto* animation = new QVariantAnimation(this);
    animation->setDuration(SpringDurationMs);
    animation->setEasingCurve(springCurve());
    animation->setStartValue(from);
    animation->setEndValue(to);
    m_fades.insert(id, animation);
    // Each frame repaints only this row.
    connect(animation, &QVariantAnimation::valueChanged, this, [this, id] { emit cellChanged(id); });
    connect(animation, &QVariantAnimation::finished, this, [this, id, animation] {
        // The identity check keeps an older animation from removing a newer fade of the same row.
        if (m_fades.value(id) == animation)
            m_fades.remove(id);
        animation->deleteLater();
        emit cellChanged(id);
    });
    animation->start();
}

void IsPlayingTableColumnView::currentTrackChanged()
{
    std::optional<PersistentId> next;
    if (m_player && m_player->currentTrack())
        next = m_player->currentTrack()->id();
    // The same track, or still none, changes nothing, so no fade restarts.
    if (next == m_current)
        return;
    // Both rows start from what they show now, before the current track moves.
    const std::optional<PersistentId> previous = m_current;
    // Read before m_current moves, since the resting opacity depends on it. A row caught mid-fade
    // starts from where it is, without a jump.
    const double previousFrom = previous ? opacity(*previous) : 0.0;
    const double nextFrom = next ? opacity(*next) : 0.0;
    m_current = next;
    if (previous)
        fade(*previous, previousFrom, 0.0);
    if (next)
        fade(*next, nextFrom, 1.0);
}

void IsPlayingTableColumnView::playingChanged()
{
    const bool playing = m_player && m_player->isPlaying();
    if (playing == m_playing)
        return;
    // The outgoing symbol is kept so the cell can draw it while swapProgress rises.
    m_previousSymbol = symbolName(m_playing);
    m_playing = playing;
    // A swap under way is cut off. The new one starts again from 0, with the symbol just shown as
    // the previous one.
    if (m_swap) {
        m_swap->stop();
        m_swap->deleteLater();
    }
    m_swap = new QVariantAnimation(this);
    m_swap->setDuration(SpringDurationMs);
    m_swap->setEasingCurve(springCurve());
    m_swap->setStartValue(0.0);
    m_swap->setEndValue(1.0);
    QVariantAnimation* swap = m_swap;
    // Only the current row shows a symbol; the others are transparent whichever it is.
    const auto repaintCurrent = [this] {
        if (m_current)
            emit cellChanged(*m_current);
    };
    connect(swap, &QVariantAnimation::valueChanged, this, repaintCurrent);
    connect(swap, &QVariantAnimation::finished, this, [this, swap, repaintCurrent] {
        // Only the newest swap clears the swap state; an older one finishing late leaves it alone.
        if (m_swap == swap) {
            m_swap = nullptr;
            m_previousSymbol.clear();
        }
        swap->deleteLater();
        repaintCurrent();
    });
    swap->start();
}
