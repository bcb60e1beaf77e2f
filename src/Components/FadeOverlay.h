#pragma once

#include <QPixmap>
#include <QWidget>

// A picture drawn at a given opacity over whatever lies beneath; clicks pass through it.
class FadeOverlay : public QWidget
{
    Q_OBJECT

public:
    explicit FadeOverlay(QWidget* parent = nullptr);

    void setPicture(const QPixmap& picture);
    void setOpacity(qreal opacity);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap m_picture;
    qreal m_opacity = 1.0;
};
