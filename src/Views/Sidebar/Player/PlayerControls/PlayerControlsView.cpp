/*
 * Lays out the shuffle, previous, play, next and repeat controls in one row and wires them to the
 * controller. A click calls the controller directly, and the view keeps no state of its own. It
 * redraws only from the controller's signals: the shuffle and repeat flags redraw the symbols,
 * while history and queue changes enable or disable previous and next.
 */
#include "Views/Sidebar/Player/PlayerControls/PlayerControlsView.h"

#include "Components/PlainButton.h"
#include "Lib/Symbols.h"
#include "Services/Discjockey.h"
#include "Views/Sidebar/Player/PlayerControls/PlayButtonView.h"

#include <QEvent>
#include <QHBoxLayout>

namespace {

// Buttons are a little larger than their symbols, for an easier target.
constexpr int ButtonMargin = 4;

} // namespace

// Each button is ButtonMargin larger than its symbol: 12 + 4 = 16 px for the toggles and 18 + 4 =
// 22 px for previous and next.
PlayerControlsView::PlayerControlsView(Discjockey* dj, Librarian*, QWidget* parent)
    : QWidget(parent)
    , m_dj(dj)
    , m_shuffle(new PlainButton(ToggleSymbolSize + ButtonMargin))
    , m_previous(new PlainButton(SkipSymbolSize + ButtonMargin))
    , m_play(new PlayButtonView(dj))
    , m_next(new PlainButton(SkipSymbolSize + ButtonMargin))
    , m_repeat(new PlainButton(ToggleSymbolSize + ButtonMargin))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    // The casts put the different widget types into one list; the list's order is the on-screen
    // order.
    for (QWidget* control : {static_cast<QWidget*>(m_shuffle), static_cast<QWidget*>(m_previous),
                             static_cast<QWidget*>(m_play), static_cast<QWidget*>(m_next),
                             static_cast<QWidget*>(m_repeat)})
        row->addWidget(control, 0, Qt::AlignVCenter);

    // Each toggle reads the controller's current flag and sets its opposite; the symbol changes
    // only when the controller emits the matching Changed signal.
    connect(m_shuffle, &QAbstractButton::clicked, this, [this] { m_dj->setIsShuffling(!m_dj->isShuffling()); });
    connect(m_repeat, &QAbstractButton::clicked, this, [this] { m_dj->setIsRepeating(!m_dj->isRepeating()); });
    connect(m_previous, &QAbstractButton::clicked, this, [this] { m_dj->previous(); });
    connect(m_next, &QAbstractButton::clicked, this, [this] { m_dj->next(); });

    connect(dj, &Discjockey::isShufflingChanged, this, &PlayerControlsView::refreshSymbols);
    connect(dj, &Discjockey::isRepeatingChanged, this, &PlayerControlsView::refreshSymbols);
    connect(dj, &Discjockey::hasPlayedTracksChanged, this, &PlayerControlsView::refreshEnabled);
    connect(dj, &Discjockey::hasTracksToPlayChanged, this, &PlayerControlsView::refreshEnabled);
    // Both run once so the initial symbols and enabled states match the controller.
    refreshSymbols();
    refreshEnabled();
}

void PlayerControlsView::refreshSymbols()
{
    const QColor color = palette().color(QPalette::ButtonText);
    // A toggle is drawn at full opacity while its flag is on.
    auto toggle = [&color](bool on) {
        QColor c = color;
        // The alpha is multiplied rather than replaced, so an already translucent text colour
        // keeps its proportion; alpha 1.0 becomes 0.5 while the flag is off.
        c.setAlphaF(c.alphaF() * (on ? 1.0 : OffOpacity));
        return c;
    };
    Symbols::apply(m_shuffle, QStringLiteral("shuffle"), ToggleSymbolSize, toggle(m_dj->isShuffling()));
    Symbols::apply(m_previous, QStringLiteral("backward.fill"), SkipSymbolSize, color);
    Symbols::apply(m_next, QStringLiteral("forward.fill"), SkipSymbolSize, color);
    Symbols::apply(m_repeat, QStringLiteral("repeat"), ToggleSymbolSize, toggle(m_dj->isRepeating()));
}

void PlayerControlsView::refreshEnabled()
{
    // The enabled states come only from the controller's flags, which the connections in the
    // constructor keep current.
    m_previous->setEnabled(m_dj->hasPlayedTracks());
    m_next->setEnabled(m_dj->hasTracksToPlay());
}

void PlayerControlsView::changeEvent(QEvent* event)
{
    // The base handler runs first so the symbols are redrawn with the new palette.
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        refreshSymbols();
}
