#pragma once

#include <QTimer>
#include <QWidget>

// An indeterminate progress spinner: spokes fading round a circle while the widget is shown.
// Transparent for the mouse, so clicks reach what lies under it.
class LoadingSpinnerView : public QWidget
{
    Q_OBJECT

public:
    explicit LoadingSpinnerView(QWidget* parent = nullptr);

    QSize sizeHint() const override { return {32, 32}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QTimer m_timer;
    int m_step = 0;
};
