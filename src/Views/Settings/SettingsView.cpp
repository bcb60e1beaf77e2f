/*
 * Builds the settings window as a tab widget holding the library tab and the audio tab, and
 * positions it each time it goes from hidden to shown. setVisible catches that change and calls
 * placeOnScreen. placeOnScreen measures the owner's frame margins and chooses a centre point and a
 * screen. The static placement then clamps the framed rectangle into that screen's available area.
 * Tab icons are drawn in the current text colour and drawn again whenever the palette changes.
 */
#include "Views/Settings/SettingsView.h"

#include "Lib/Symbols.h"
#include "Views/Settings/AudioSettingsView.h"
#include "Views/Settings/LibrarySettingsView.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

SettingsView::SettingsView(Library* library, Librarian* librarian, Discjockey* dj,
                           std::shared_ptr<FolderPicker> picker, QWidget* parent)
    : QWidget(parent, Qt::Window), m_tabs(new QTabWidget), m_library(new LibrarySettingsView(library, librarian, std::move(picker))),
      m_audio(new AudioSettingsView(dj))
{
    setWindowTitle(tr("Settings"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    // With SetFixedSize the window keeps its layout's size hint and cannot be resized, so the
    // adjustSize in placeOnScreen gives its final size.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    m_tabs->setDocumentMode(false);
    m_tabs->addTab(m_library, tr("Library"));
    m_tabs->addTab(m_audio, tr("Audio"));
    layout->addWidget(m_tabs);
    // Icons are set by tab index, so this relies on the order the tabs were added above: 0 is
    // Library, 1 is Audio.
    applySymbols();
}

QRect SettingsView::placement(const QSize& frameSize, const QPoint& centre, const QRect& available)
{
    QRect frame(QPoint(), frameSize);
    frame.moveCenter(centre);
    // QRect::right() is left + width - 1, hence the +1. For example, an available area from 0 to
    // 1919 and a 600 px frame centred at x 1800 (left 1500) gives min(1500, 1320) = 1320. A 2000
    // px frame gives min(..., -80), and the max raises that to 0, keeping the left edge on screen.
    frame.moveLeft(std::max(available.left(), std::min(frame.left(), available.right() + 1 - frame.width())));
    frame.moveTop(std::max(available.top(), std::min(frame.top(), available.bottom() + 1 - frame.height())));
    return frame;
}

void SettingsView::setVisible(bool visible)
{
    // Only a top-level window going from hidden to shown is placed, so showing an already visible
    // window never moves it. Placement runs before the base call so the window appears at its
    // final position.
    if (visible && isWindow() && !isVisible())
        placeOnScreen();
    QWidget::setVisible(visible);
}

void SettingsView::placeOnScreen()
{
    // The size must be laid out before it is measured below.
    adjustSize();
    // Before it is shown the window's own frame is unknown: its parent's stands in for it.
    const QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
    // With no visible owner there are no frame margins, and the window is centred on its own
    // screen's available area.
    const bool overOwner = owner && owner->isVisible();
    QMargins frame;
    if (overOwner) {
        const QRect outer = owner->frameGeometry(), inner = owner->geometry();
        // Each margin is the owner's decoration thickness on one side. For right and bottom the -1
        // in QRect::right() and QRect::bottom() cancels out.
        frame = QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                         outer.bottom() - inner.bottom());
    }
    QScreen* screen = overOwner ? owner->screen() : this->screen();
    const QPoint centre = overOwner ? owner->frameGeometry().center() : screen->availableGeometry().center();
    // The owner may straddle screens, so the screen under the centre point is used; if no screen
    // contains the point, the earlier choice stays.
    if (QScreen* under = QGuiApplication::screenAt(centre))
        screen = under;
    // The whole framed window is clamped; for a top-level widget, move() positions the frame's top
    // left corner.
    const QSize frameSize = size().grownBy(frame);
    move(placement(frameSize, centre, screen->availableGeometry()).topLeft());
}

void SettingsView::applySymbols()
{
    // The colour is read at each call, so icons follow the current palette.
    const QColor tint = palette().color(QPalette::WindowText);
    m_tabs->setIconSize(QSize(16, 16));
    m_tabs->setTabIcon(0, Symbols::icon(QStringLiteral("folder"), tint, 16));
    m_tabs->setTabIcon(1, Symbols::icon(QStringLiteral("speaker.wave.3.fill"), tint, 16));
}

void SettingsView::changeEvent(QEvent* event)
{
    // The base handler runs first so that the new palette is in place before the icons are
    // redrawn.
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        applySymbols();
}
