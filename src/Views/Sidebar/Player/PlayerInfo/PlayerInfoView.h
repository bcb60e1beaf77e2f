#pragma once

#include <QList>
#include <QVariantAnimation>
#include <QWidget>

class ArtDealer;
class ArtworkView;
class Discjockey;
class FadeOverlay;
class QGraphicsOpacityEffect;
class TrackInfoView;
class TrackProgressView;

// The now-playing display: artwork, playing position and the current track's texts. When the
// track changes, the old texts and times fade out while the new ones fade in, over the crossfade
// duration (half a second without crossfade), so the display follows what is heard.
class PlayerInfoView : public QWidget
{
    Q_OBJECT

public:
    static constexpr int MaxWidth = 250;
    static constexpr double DefaultTransitionSeconds = 0.5;

    PlayerInfoView(ArtDealer* artDealer, Discjockey* dj, QWidget* parent = nullptr);

    // Seconds a track change takes for a crossfade duration: that duration, or 0.5 when it is
    // not above 0.
    static double transitionSeconds(double crossfadeDuration);

    ArtworkView* artworkView() const { return m_artwork; }
    TrackProgressView* progressView() const { return m_progress; }
    TrackInfoView* infoView() const { return m_info; }
    // The running blend of a track change, from 0 (the old details) to 1 (the new ones); exposed
    // for tests.
    const QVariantAnimation* transition() const { return &m_transition; }

private:
    void currentTrackChanged();
    void setBlend(qreal progress);

    Discjockey* m_dj;
    ArtworkView* m_artwork;
    QWidget* m_details;
    TrackProgressView* m_progress;
    TrackInfoView* m_info;
    FadeOverlay* m_fade; // shows the details as they were, fading out over the new ones
    QList<QGraphicsOpacityEffect*> m_fadeIn; // on the progress and info views
    QVariantAnimation m_transition;
};
