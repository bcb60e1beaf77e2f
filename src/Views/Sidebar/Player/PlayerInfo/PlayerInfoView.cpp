/*
 * Assembles the now-playing column and keeps it in step with the player and the controller.
 * Position, time and duration are pushed from the player's signals into the progress view, and
 * seeks go back to the player through a callback. On a track change, currentTrackChanged captures
 * the details area into a FadeOverlay laid over it. It then enables opacity effects on the new
 * progress and info views and runs m_transition from 0 to 1. setBlend fades the overlay out while
 * the new views fade in, and the finished handler removes the overlay and turns the effects off.
 */
#include "Views/Sidebar/Player/PlayerInfo/PlayerInfoView.h"

#include "Components/FadeOverlay.h"
#include "Services/Discjockey.h"
#include "Services/MediaPlayer.h"
#include "Views/Sidebar/Player/PlayerInfo/ArtworkView.h"
#include "Views/Sidebar/Player/PlayerInfo/TrackInfoView.h"
#include "Views/Sidebar/Player/PlayerInfo/TrackProgressView.h"

#include <QGraphicsOpacityEffect>
#include <QVBoxLayout>

#include <cmath>

PlayerInfoView::PlayerInfoView(ArtDealer* artDealer, Discjockey* dj, QWidget* parent)
    : QWidget(parent)
    , m_dj(dj)
{
    MediaPlayer* player = dj->player();
    m_artwork = new ArtworkView(artDealer, dj->currentTrack());
    m_details = new QWidget;
    // Seeking goes straight to the player; the progress view's position changes only when the
    // player reports back.
    m_progress = new TrackProgressView([player](double seconds) { player->seek(seconds); });
    m_info = new TrackInfoView;
    // The overlay is a child of m_details, so it covers the progress and info views but not the
    // artwork.
    m_fade = new FadeOverlay(m_details);
    m_fade->hide();
    // The new details fade in under the fading picture of the old ones; off between changes.
    for (QWidget* part : {static_cast<QWidget*>(m_progress), static_cast<QWidget*>(m_info)}) {
        auto* effect = new QGraphicsOpacityEffect;
        // Effects stay disabled outside a transition, so the details are drawn without them.
        effect->setEnabled(false);
        part->setGraphicsEffect(effect);
        m_fadeIn.append(effect);
    }

    auto* details = new QVBoxLayout(m_details);
    details->setContentsMargins(0, 0, 0, 0);
    details->setSpacing(8);
    details->addWidget(m_progress, 0, Qt::AlignHCenter);
    details->addWidget(m_info);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(m_artwork, 0, Qt::AlignHCenter);
    column->addWidget(m_details);
    setMaximumWidth(MaxWidth);

    // Initial values are set here, because the connections below deliver only later changes.
    m_progress->setCurrentProgress(player->currentProgress());
    m_progress->setCurrentTime(player->currentTime());
    m_progress->setCurrentSongDuration(player->currentSongDuration());
    m_info->setCurrentTrack(dj->currentTrack());

    // m_progress is the context object, so these connections end when the progress view is
    // destroyed.
    connect(player, &MediaPlayer::currentProgressChanged, m_progress,
            [this, player] { m_progress->setCurrentProgress(player->currentProgress()); });
    connect(player, &MediaPlayer::currentTimeChanged, m_progress,
            [this, player] { m_progress->setCurrentTime(player->currentTime()); });
    connect(player, &MediaPlayer::currentSongDurationChanged, m_progress,
            [this, player] { m_progress->setCurrentSongDuration(player->currentSongDuration()); });
    connect(dj, &Discjockey::currentTrackChanged, this, &PlayerInfoView::currentTrackChanged);

    m_transition.setStartValue(0.0);
    m_transition.setEndValue(1.0);
    // OutCubic puts most of the change near the start of the transition.
    m_transition.setEasingCurve(QEasingCurve::OutCubic);
    connect(&m_transition, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { setBlend(value.toReal()); });
    connect(&m_transition, &QVariantAnimation::finished, this, [this] {
        m_fade->hide();
        // Dropping the picture frees the captured pixmap between changes.
        m_fade->setPicture(QPixmap());
        for (QGraphicsOpacityEffect* effect : std::as_const(m_fadeIn))
            effect->setEnabled(false);
    });
}

void PlayerInfoView::setBlend(qreal progress)
{
    // For example, at progress 0.3 the old picture is at 0.7 opacity and the new details are at
    // 0.3.
    m_fade->setOpacity(1.0 - progress);
    for (QGraphicsOpacityEffect* effect : std::as_const(m_fadeIn))
        effect->setOpacity(progress);
}

double PlayerInfoView::transitionSeconds(double crossfadeDuration)
{
    // Zero, negative, infinite and NaN durations all fall back to 0.5 s; a 2.5 s crossfade gives
    // 2.5 s.
    return std::isfinite(crossfadeDuration) && crossfadeDuration > 0 ? crossfadeDuration : DefaultTransitionSeconds;
}

void PlayerInfoView::currentTrackChanged()
{
    const std::optional<Track>& track = m_dj->currentTrack();
    // While the details are hidden there is no fade; the texts are simply replaced.
    if (m_details->isVisible()) {
        // What is on screen now, the fading picture of an earlier change included; only what
        // the details draw, on a transparent ground.
        const qreal dpr = m_details->devicePixelRatioF();
        QPixmap before(m_details->size() * dpr);
        before.setDevicePixelRatio(dpr);
        before.fill(Qt::transparent);
        // Rendering without DrawWindowBackground keeps the transparent fill where the widgets draw
        // nothing.
        m_details->render(&before, QPoint(), QRegion(), QWidget::DrawChildren);
        m_fade->setPicture(before);
        m_fade->setGeometry(m_details->rect());
        m_fade->raise();
        m_fade->show();
        // A change during a running transition restarts it from 0, and the new capture already
        // shows the half-faded state, so nothing jumps.
        m_transition.stop();
        for (QGraphicsOpacityEffect* effect : std::as_const(m_fadeIn))
            effect->setEnabled(true);
        // The new views start invisible before the first animation frame, so only the old picture
        // shows at first.
        setBlend(0.0);
        // For example, a 2.5 s crossfade gives 2500 ms, and 0 gives 500 ms.
        m_transition.setDuration(int(std::lround(transitionSeconds(m_dj->player()->crossfadeDuration()) * 1000)));
        m_transition.start();
    }
    // The new texts are set after the capture, so the capture still shows the old track.
    m_artwork->setCurrentTrack(track);
    m_info->setCurrentTrack(track);
}
