/*
 * Shows the playing position as a bar over two time labels, elapsed on the left and total on the
 * right. The owner pushes progress, time and duration in through the setters; the time setters
 * cache their value and rewrite the labels. A click on the bar turns its x into seconds through
 * seekTarget and hands them to the seek callback. The labels take a dimmed copy of the widget's
 * text colour, renewed on each palette change.
 */
#include "Views/Sidebar/Player/PlayerInfo/TrackProgressView.h"

#include "Components/ProgressBar.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The row of times spans 5 + 70 + 90 + 70 + 5 = 240, the bar's width, so each label's outer edge
// lines up with an end of the bar.
constexpr int TimeBoxWidth = 70;
constexpr int TimeGap = 90;
constexpr int TimeInset = 5;
constexpr int TimeFontPixels = 12;
constexpr qreal TimeOpacity = 0.6;

} // namespace

TrackProgressView::TrackProgressView(Seek seek, QWidget* parent)
    : QWidget(parent)
    , m_seek(std::move(seek))
{
    m_bar = new ProgressBar(QColor(255, 255, 255, 26), [this](QPointF at) {
        // A click seeks nowhere until a finite, positive duration is known; with a duration of
        // 200, a click at x 120 seeks to 200 / 100 × (120 / 2.4) = 100 seconds.
        if (m_seek && std::isfinite(m_duration) && m_duration > 0)
            m_seek(seekTarget(at.x(), m_duration));
    });

    QFont timeFont = font();
    timeFont.setPixelSize(TimeFontPixels);
    auto makeLabel = [&](Qt::Alignment alignment) {
        auto* label = new QLabel;
        label->setTextFormat(Qt::PlainText);
        label->setFont(timeFont);
        label->setAlignment(alignment | Qt::AlignVCenter);
        label->setFixedWidth(TimeBoxWidth);
        return label;
    };
    m_elapsed = makeLabel(Qt::AlignLeft);
    m_total = makeLabel(Qt::AlignRight);

    auto* times = new QHBoxLayout;
    times->setContentsMargins(TimeInset, 0, TimeInset, 0);
    times->setSpacing(0);
    times->addWidget(m_elapsed);
    times->addSpacing(TimeGap);
    times->addWidget(m_total);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(m_bar, 0, Qt::AlignHCenter);
    column->addLayout(times);
    column->setAlignment(times, Qt::AlignHCenter);

    tintLabels();
    refreshTimes();
}

double TrackProgressView::seekTarget(double x, double duration)
{
    return duration / 100.0 * (x / 2.4);
}

void TrackProgressView::setCurrentProgress(float progress)
{
    m_bar->setProgress(progress);
}

void TrackProgressView::setCurrentTime(double seconds)
{
    m_time = seconds;
    refreshTimes();
}

void TrackProgressView::setCurrentSongDuration(double seconds)
{
    m_duration = seconds;
    refreshTimes();
}

void TrackProgressView::refreshTimes()
{
    // One pattern, chosen from the duration, formats both texts, so elapsed and total are always
    // written in the same form.
    const PlaybackTime::Pattern pattern = PlaybackTime::patternFor(m_duration);
    // QLabel repaints on every setText; the texts change once a second at most.
    const QString elapsed = PlaybackTime::format(m_time, pattern);
    const QString total = PlaybackTime::format(m_duration, pattern);
    if (m_elapsed->text() != elapsed)
        m_elapsed->setText(elapsed);
    if (m_total->text() != total)
        m_total->setText(total);
}

void TrackProgressView::tintLabels()
{
    QColor color = palette().color(QPalette::WindowText);
    // Scales the existing alpha rather than replacing it, so an already translucent text colour
    // becomes fainter still.
    color.setAlphaF(color.alphaF() * TimeOpacity);
    for (QLabel* label : {m_elapsed, m_total}) {
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, color);
        label->setPalette(pal);
    }
}

void TrackProgressView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        tintLabels();
}
