#include "Views/Sidebar/Player/VolumeView.h"

#include "Components/PlainButton.h"
#include "Lib/Symbols.h"
#include "Services/Discjockey.h"
#include "Services/MediaPlayer.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QScreen>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr int ButtonMargin = 5;
constexpr int PopoverGap = 4;

} // namespace

VolumeView::VolumeView(Discjockey* dj, QWidget* parent)
    : QWidget(parent)
    , m_dj(dj)
    , m_button(new PlainButton(SymbolSize + ButtonMargin))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_button, 0, Qt::AlignLeft | Qt::AlignVCenter);

    // A window of its own, so it keeps the system's look rather than the panel's.
    m_popover = new QFrame(this, Qt::Popup);
    m_popover->setFrameShape(QFrame::StyledPanel);
    m_popover->setAttribute(Qt::WA_NoMouseReplay);
    m_slider = new QSlider(Qt::Horizontal);
    m_slider->setRange(0, SliderSteps);
    m_slider->setFixedWidth(SliderWidth);
    auto* stack = new QVBoxLayout(m_popover);
    stack->setContentsMargins(PopoverPadding, PopoverPadding, PopoverPadding, PopoverPadding);
    stack->addWidget(m_slider);

    connect(m_button, &QAbstractButton::clicked, this, &VolumeView::showPopover);
    connect(m_slider, &QSlider::valueChanged, this, &VolumeView::sliderMoved);
    connect(dj->player(), &MediaPlayer::volumeChanged, this, &VolumeView::loadVolume);
    loadVolume();
}

QString VolumeView::symbolFor(double volume)
{
    if (!(volume > 0))
        return QStringLiteral("speaker.fill");
    if (volume <= 1.0 / 3)
        return QStringLiteral("speaker.wave.1.fill");
    if (volume <= 2.0 / 3)
        return QStringLiteral("speaker.wave.2.fill");
    return QStringLiteral("speaker.wave.3.fill");
}

void VolumeView::loadVolume()
{
    m_volume = double(m_dj->player()->volume());
    // Showing a level moves the slider only, so a level between two slider positions is never
    // rounded to one of them.
    const QSignalBlocker quiet(m_slider);
    m_slider->setValue(int(std::lround(m_volume * SliderSteps)));
    refreshSymbol();
}

void VolumeView::sliderMoved(int position)
{
    m_volume = double(position) / SliderSteps;
    refreshSymbol();
    m_dj->player()->setVolume(float(m_volume));
}

void VolumeView::refreshSymbol()
{
    Symbols::apply(m_button, symbolFor(m_volume), SymbolSize, palette().color(QPalette::ButtonText));
}

void VolumeView::showPopover()
{
    loadVolume();
    m_popover->adjustSize();
    // Below the button, centred on it, and moved across as far as needed to lie within the
    // window (when it is wide enough) and on the screen; above the button when there is no room
    // below it on the screen.
    const QSize size = m_popover->sizeHint();
    const QPoint below = m_button->mapToGlobal(QPoint(m_button->width() / 2, m_button->height() + PopoverGap));
    QPoint at(below.x() - size.width() / 2, below.y());
    const auto keepWithin = [&](int left, int width) {
        if (width >= size.width())
            at.setX(std::clamp(at.x(), left, left + width - size.width()));
    };
    const QRect window = m_button->window()->frameGeometry();
    keepWithin(window.x(), window.width());
    if (const QScreen* screen = m_button->screen()) {
        const QRect area = screen->availableGeometry();
        keepWithin(area.x(), area.width());
        if (at.y() + size.height() > area.y() + area.height())
            at.setY(m_button->mapToGlobal(QPoint(0, -PopoverGap)).y() - size.height());
        at.setY(std::clamp(at.y(), area.y(), std::max(area.y(), area.y() + area.height() - size.height())));
    }
    m_popover->move(at);
    m_popover->show();
}

bool VolumeView::isShowingPopover() const
{
    return m_popover->isVisible();
}

void VolumeView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    loadVolume();
    // The first showing moves the level from 0 to the player's: like every change of the level
    // it goes back to the player, which stores it, unchanged.
    if (!m_shown) {
        m_shown = true;
        if (m_volume != 0)
            m_dj->player()->setVolume(float(m_volume));
    }
}

void VolumeView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        refreshSymbol();
}
