#pragma once

#include <QImage>
#include <QWidget>

class ArtDealer;
class Discjockey;
class Librarian;
class PlayerControlsView;
class PlayerInfoView;
class VolumeView;

// The player panel at the top of the sidebar: a dark card with the now-playing display, the
// playback controls and the volume button. Its foreground is light whatever the desktop's
// palette, so the card reads the same on light and dark themes.
class PlayerView : public QWidget
{
    Q_OBJECT

public:
    static constexpr int CardRadius = 10;
    static constexpr int CardPadding = 8;
    static constexpr int ShadowRadius = 20;

    PlayerView(ArtDealer* artDealer, Discjockey* dj, Librarian* librarian, QWidget* parent = nullptr);

    PlayerInfoView* infoView() const { return m_info; }
    PlayerControlsView* controlsView() const { return m_controls; }
    VolumeView* volumeView() const { return m_volume; }

    // The card's rectangle in this widget.
    QRect cardRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* m_card;
    PlayerInfoView* m_info;
    PlayerControlsView* m_controls;
    VolumeView* m_volume;
    QImage m_shadow; // the card's shadow for the current size and pixel ratio
    QPoint m_shadowOrigin;
    QRect m_shadowFor;
    qreal m_shadowRatio = 0;
};
