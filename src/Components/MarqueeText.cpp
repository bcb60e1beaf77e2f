#include "Components/MarqueeText.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextBoundaryFinder>

#include <cmath>

MarqueeText::MarqueeText(const QString& text, QWidget* parent, double duration, double delay, int threshold)
    : QWidget(parent)
    , m_text(text)
    , m_duration(duration)
    , m_delay(delay)
    , m_threshold(threshold)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_loop.setLoopCount(-1);
    m_loop.setEasingCurve(QEasingCurve::Linear);
    connect(&m_loop, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { setOffset(value.toReal()); });
    relayout();
}

int MarqueeText::characterCount(const QString& text)
{
    if (text.isEmpty())
        return 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

void MarqueeText::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    relayout();
}

void MarqueeText::setTextOpacity(qreal opacity)
{
    if (opacity == m_opacity)
        return;
    m_opacity = opacity;
    update();
}

void MarqueeText::relayout()
{
    m_textWidth = QFontMetricsF(font()).horizontalAdvance(m_text);
    m_scrolling = characterCount(m_text) > m_threshold;
    m_loop.stop();
    setOffset(0);
    if (m_scrolling && isVisible())
        startLoop();
    update();
}

void MarqueeText::startLoop()
{
    // One pass: rest at 0 for the delay, then move at constant speed to the full offset, where
    // the second copy stands exactly where the first one started; the loop then jumps back.
    const double total = m_delay + m_duration;
    if (total <= 0 || !std::isfinite(total))
        return;
    const qreal end = -(Spacing + m_textWidth);
    m_loop.setDuration(std::max(1, int(std::lround(total * 1000))));
    m_loop.setKeyValues({});
    m_loop.setStartValue(0.0);
    if (m_delay > 0 && m_duration > 0)
        m_loop.setKeyValueAt(m_delay / total, 0.0);
    m_loop.setEndValue(m_duration > 0 ? end : 0.0);
    m_loop.start();
}

void MarqueeText::setOffset(qreal offset)
{
    // Repaint only when the shift moves by a device pixel; the rest of a frame costs a compare.
    const qreal dpr = devicePixelRatioF();
    if (std::lround(offset * dpr) == std::lround(m_offset * dpr)) {
        m_offset = offset;
        return;
    }
    m_offset = offset;
    update();
}

int MarqueeText::bleed() const
{
    const QFontMetricsF fm(font());
    return std::max(0, int(std::ceil((fm.height() - Height) / 2)));
}

qreal MarqueeText::baseline() const
{
    // The font's line box centred in the widget, on a whole device pixel.
    const QFontMetricsF fm(font());
    const qreal dpr = devicePixelRatioF();
    return std::round(((height() - fm.height()) / 2 + fm.ascent()) * dpr) / dpr;
}

void MarqueeText::paintEvent(QPaintEvent*)
{
    if (m_text.isEmpty())
        return;
    QPainter p(this);
    p.setOpacity(m_opacity);
    p.setPen(palette().color(QPalette::WindowText));
    p.setFont(font());
    const qreal y = baseline();
    if (!m_scrolling) {
        const QFontMetricsF fm(font());
        const QString shown = fm.elidedText(m_text, Qt::ElideRight, width());
        const qreal x = (width() - fm.horizontalAdvance(shown)) / 2;
        p.drawText(QPointF(std::max<qreal>(0, x), y), shown);
        return;
    }
    const qreal dpr = devicePixelRatioF();
    const qreal x = std::round(m_offset * dpr) / dpr;
    p.drawText(QPointF(x, y), m_text);
    p.drawText(QPointF(x + m_textWidth + Spacing, y), m_text);
}

QSize MarqueeText::sizeHint() const
{
    // Asks for no width: it takes whatever its parent gives it.
    return QSize(0, Height);
}

void MarqueeText::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_scrolling && m_loop.state() != QAbstractAnimation::Running)
        startLoop();
}

void MarqueeText::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Off screen the loop would only cost frames; it starts again, resting first, when shown.
    m_loop.stop();
    setOffset(0);
}

void MarqueeText::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        relayout();
}
