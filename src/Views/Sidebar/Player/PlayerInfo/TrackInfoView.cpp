/*
 * Places three scrolling lines for title, artist and album at fixed vertical steps and fills them
 * from a track.
 */
#include "Views/Sidebar/Player/PlayerInfo/TrackInfoView.h"

#include "Components/MarqueeText.h"
#include "Models/Album.h"
#include "Models/Artist.h"


TrackInfoView::TrackInfoView(QWidget* parent)
    : QWidget(parent)
    , m_title(new MarqueeText)
    , m_artist(new MarqueeText)
    , m_album(new MarqueeText)
{
    QFont titleFont = m_title->font();
    titleFont.setPixelSize(TitleFontPixels);
    m_title->setFont(titleFont);
    m_artist->setTextOpacity(SecondaryOpacity);
    m_album->setTextOpacity(SecondaryOpacity);
    // The lines are children without a layout, so resizeEvent alone sets their positions.
    for (MarqueeText* line : {m_title, m_artist, m_album})
        line->setParent(this);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QSize TrackInfoView::sizeHint() const
{
    // A width of 0 leaves the width to the enclosing layout; the height is SpaceAbove plus three
    // lines and the two gaps between them.
    return QSize(0, SpaceAbove + 3 * MarqueeText::Height + 2 * LineSpacing);
}

void TrackInfoView::resizeEvent(QResizeEvent*)
{
    int y = SpaceAbove;
    for (MarqueeText* line : {m_title, m_artist, m_album}) {
        const int bleed = line->bleed();
        // Each widget grows by its bleed above and below. The step in y ignores the bleed, so the
        // lines stay evenly spaced while their widgets overlap the gaps.
        line->setGeometry(0, y - bleed, width(), MarqueeText::Height + 2 * bleed);
        y += MarqueeText::Height + LineSpacing;
    }
}

void TrackInfoView::setCurrentTrack(const std::optional<Track>& track)
{
    // No track, or a missing field, gives an empty line.
    m_title->setText(track && track->title() ? *track->title() : QString());
    m_artist->setText(track && track->artist() ? track->artist()->name : QString());
    m_album->setText(track && track->album() ? track->album()->title : QString());
}
