#pragma once

#include <QToolButton>

// A button that draws its icon alone: no frame, no hover panel, no keyboard focus. The icon is
// dimmed while the button is held down and shown in its disabled form while disabled.
class PlainButton : public QToolButton
{
    Q_OBJECT

public:
    // `side` is the button's square size; the icon is centred in it.
    explicit PlainButton(int side, QWidget* parent = nullptr);

    QSize sizeHint() const override { return QSize(m_side, m_side); }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_side;
};
