#pragma once

#include "Models/Track.h"

#include <QWidget>

#include <optional>

class MarqueeText;

// Title, artist and album of a track, each on one scrolling line; a missing value shows an
// empty line. The lines are 14 px apart from each other by 8 px; each line's widget reaches
// into that space as far as its font needs, so no accent or descender is cut.
class TrackInfoView : public QWidget
{
    Q_OBJECT

public:
    static constexpr int TitleFontPixels = 15;
    static constexpr qreal SecondaryOpacity = 0.7;
    static constexpr int SpaceAbove = 10;
    static constexpr int LineSpacing = 8;

    explicit TrackInfoView(QWidget* parent = nullptr);

    void setCurrentTrack(const std::optional<Track>& track);

    MarqueeText* titleText() const { return m_title; }
    MarqueeText* artistText() const { return m_artist; }
    MarqueeText* albumText() const { return m_album; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    MarqueeText* m_title;
    MarqueeText* m_artist;
    MarqueeText* m_album;
};
