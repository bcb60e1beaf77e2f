/*
 * A single button that toggles playback through the controller and shows the symbol matching the
 * player's state. Clicks and the Space shortcut both lead to press. The player's isPlayingChanged
 * signal and palette changes lead to refresh, which redraws the symbol.
 */
#include "Views/Sidebar/Player/PlayerControls/PlayButtonView.h"

#include "Components/PlainButton.h"
#include "Lib/Symbols.h"
#include "Services/Discjockey.h"
#include "Services/MediaPlayer.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QShortcut>

PlayButtonView::PlayButtonView(Discjockey* dj, QWidget* parent)
    : QWidget(parent)
    , m_dj(dj)
    , m_button(new PlainButton(Frame))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(Padding, Padding, Padding, Padding);
    layout->addWidget(m_button);

    connect(m_button, &QAbstractButton::clicked, this, &PlayButtonView::press);

    // Text inputs accept the shortcut-override for Space, so typing a space never toggles.
    m_shortcut = new QShortcut(QKeySequence(Qt::Key_Space), this);
    // The shortcut fires wherever the focus is within the window that holds this widget.
    m_shortcut->setContext(Qt::WindowShortcut);
    // Holding Space toggles once instead of switching back and forth with each repeat.
    m_shortcut->setAutoRepeat(false);
    connect(m_shortcut, &QShortcut::activated, this, &PlayButtonView::press);

    connect(dj->player(), &MediaPlayer::isPlayingChanged, this, &PlayButtonView::refresh);
    // Draws the symbol for the state at construction; later changes arrive through the connection
    // above.
    refresh();
}

void PlayButtonView::press()
{
    if (m_dj->player()->isPlaying())
        m_dj->pause();
    else
        m_dj->play(false);
}

void PlayButtonView::refresh()
{
    // The symbol follows the player's state, drawn in the button text colour of the current
    // palette.
    const QString symbol = m_dj->player()->isPlaying() ? QStringLiteral("pause.fill") : QStringLiteral("play.fill");
    Symbols::apply(m_button, symbol, SymbolSize, palette().color(QPalette::ButtonText));
}

void PlayButtonView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        refresh();
}
