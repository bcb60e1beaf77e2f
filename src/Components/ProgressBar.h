#pragma once

#include <QColor>
#include <QPointF>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>

// A fixed-size horizontal bar showing a fraction as a lighter fill over a darker track, with
// empty space above it. Reports single clicks on the bar, in the bar's own coordinates; it never
// changes the fraction itself.
class ProgressBar : public QWidget
{
    Q_OBJECT

public:
    using TapHandler = std::function<void(QPointF)>;

    static constexpr int BarWidth = 240;
    static constexpr int BarHeight = 5;
    static constexpr int SpaceAbove = 10;
    // Fills narrower than this are not drawn.
    static constexpr double MinimumFill = 2.0;
    static constexpr int FillAnimationMs = 500;

    // Without a tap handler the bar ignores clicks, leaving them to the widgets beneath.
    explicit ProgressBar(const QColor& backgroundColor, TapHandler onTap = {}, QWidget* parent = nullptr);

    float progress() const { return m_progress; }
    void setProgress(float progress);

    // The fill width for a fraction on a bar of the given width: clamped to 0..width, 0 for NaN.
    static double fillWidthFor(float progress, double width = BarWidth);

    // The width the fill is drawn at now (it moves towards the current fraction's width), and
    // whether the fill is drawn at all.
    double shownFillWidth() const { return m_shownFill; }
    bool drawsFill() const { return m_shownFill >= MinimumFill; }

    // The bar inside the widget.
    QRect barRect() const { return QRect(0, SpaceAbove, BarWidth, BarHeight); }

    QSize sizeHint() const override { return QSize(BarWidth, SpaceAbove + BarHeight); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void setShownFill(double width);

    QColor m_background;
    TapHandler m_onTap;
    float m_progress = 0;
    double m_shownFill = 0;
    bool m_pressedOnBar = false;
    QVariantAnimation m_fillAnimation;
};
