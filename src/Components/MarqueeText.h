#pragma once

#include <QString>
#include <QVariantAnimation>
#include <QWidget>

// One line of text for narrow places. A text of at most `threshold` user-perceived characters
// stands still, centred and cut off at the end when it does not fit. A longer text scrolls:
// two copies 30 px apart slide to the left in an endless loop, resting `delay` seconds before
// each pass of `duration` seconds. Whether it scrolls depends on the character count alone.
// The widget takes the full width it is given and asks for a height of 14 px. Its text is
// centred vertically in the widget, so a parent that places it in a taller rectangle (see
// bleed()) gives a large font room for accents and descenders.
class MarqueeText : public QWidget
{
    Q_OBJECT

public:
    static constexpr double DefaultDuration = 15;
    static constexpr double DefaultDelay = 5;
    static constexpr int DefaultThreshold = 30;
    static constexpr int Height = 14;
    static constexpr int Spacing = 30;

    // The font is the widget's own (the application font unless one is set).
    explicit MarqueeText(const QString& text = {}, QWidget* parent = nullptr, double duration = DefaultDuration,
                         double delay = DefaultDelay, int threshold = DefaultThreshold);

    QString text() const { return m_text; }
    // A new text is measured at once; a scrolling one starts its loop afresh, resting first.
    void setText(const QString& text);

    double duration() const { return m_duration; }
    double delay() const { return m_delay; }
    int threshold() const { return m_threshold; }

    // Opacity the text is drawn at, 0..1.
    qreal textOpacity() const { return m_opacity; }
    void setTextOpacity(qreal opacity);

    // User-perceived characters: a letter with its combining marks, or an emoji sequence, is one.
    static int characterCount(const QString& text);

    bool isScrolling() const { return m_scrolling; }
    // Natural width of one copy of the text in the widget's font.
    qreal textWidth() const { return m_textWidth; }
    // Horizontal shift of the two copies: 0 at rest, down to -(30 + textWidth()).
    qreal offset() const { return m_offset; }
    // The one animation that drives the loop (exposed for tests).
    QVariantAnimation* loop() { return &m_loop; }

    // How far the font's line reaches beyond the 14 px above and below.
    int bleed() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return QSize(0, Height); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void relayout();
    void startLoop();
    void setOffset(qreal offset);
    qreal baseline() const;

    QString m_text;
    double m_duration;
    double m_delay;
    int m_threshold;
    qreal m_opacity = 1.0;
    bool m_scrolling = false;
    qreal m_textWidth = 0;
    qreal m_offset = 0;
    QVariantAnimation m_loop;
};
