/*
 * Paints the track-table cells. Text columns use the style's normal item drawing, with text
 * colours faded by the model's OpacityRole. Column 0 draws only the row background and the
 * now-playing symbol, cross-fading from the previous symbol while the column view reports a swap
 * in progress. Symbol pixmaps are rendered through Symbols and cached by symbol, colour and device
 * pixel ratio, so the repeated repaints of an animation reuse them.
 */
#include "Views/Content/Tracks/TracksTableItemDelegate.h"

#include "Lib/Symbols.h"
#include "Views/Content/Tracks/Columns/IsPlayingTableColumnView.h"
#include "Views/Content/Tracks/TracksTableColumn.h"
#include "Views/Content/Tracks/TracksTableModel.h"

#include <QApplication>
#include <QPainter>

TracksTableItemDelegate::TracksTableItemDelegate(IsPlayingTableColumnView* nowPlaying, QObject* parent)
    : QStyledItemDelegate(parent), m_nowPlaying(nowPlaying)
{
}

void TracksTableItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    opt.state &= ~QStyle::State_HasFocus; // rows, not cells, are what the user works with
    const double opacity = index.data(TracksTableModel::OpacityRole).toDouble();

    if (index.column() != TracksTableColumn::IsPlaying) {
        if (opacity < 1.0) {
            // Both text roles are faded in both the active and the inactive group. This dims
            // selected and unselected rows alike whether or not the window has focus; for example,
            // opaque text at opacity 0.5 ends with alpha 0.5.
            for (const QPalette::ColorRole role : {QPalette::Text, QPalette::HighlightedText}) {
                for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
                    QColor color = opt.palette.color(group, role);
                    color.setAlphaF(float(color.alphaF() * opacity));
                    opt.palette.setColor(group, role, color);
                }
            }
        }
        const QWidget* widget = option.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
        return;
    }

    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    // Column 0 gets only the panel primitive, which gives it the selection and alternate-row
    // background but no display text.
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, widget);
    if (!m_nowPlaying || opacity <= 0.0)
        return;
    // While a swap is running, the old symbol fades out as the new one fades in. At swap 0.25 and
    // opacity 1, the previous symbol draws at 0.75 and the current one at 0.25; at swap 1 only the
    // current symbol shows.
    const double swap = m_nowPlaying->swapProgress();
    if (swap < 1.0 && !m_nowPlaying->previousSymbol().isEmpty())
        paintSymbol(painter, opt, m_nowPlaying->previousSymbol(), opacity * (1.0 - swap));
    paintSymbol(painter, opt, m_nowPlaying->symbol(), opacity * swap);
}

void TracksTableItemDelegate::paintSymbol(QPainter* painter, const QStyleOptionViewItem& option,
                                          const QString& symbol, double opacity) const
{
    if (opacity <= 0.0)
        return;
    const bool selected = option.state.testFlag(QStyle::State_Selected);
    const QPalette::ColorGroup group = option.state.testFlag(QStyle::State_Active) ? QPalette::Active
                                                                                   : QPalette::Inactive;
    const QColor color = option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text);
    const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const QPixmap& pixmap = symbolPixmap(symbol, color, dpr);
    // Centres the SymbolSize square on the cell. QRect::center rounds down on an even width, so
    // the square is moved one pixel to the right in that case.
    const QRect target(option.rect.center().x() - SymbolSize / 2 + (option.rect.width() % 2 == 0 ? 1 : 0),
                       option.rect.center().y() - SymbolSize / 2, SymbolSize, SymbolSize);
    // save and restore keep the opacity change from reaching later cells painted with the same
    // painter.
    painter->save();
    painter->setOpacity(painter->opacity() * opacity);
    painter->drawPixmap(target, pixmap);
    painter->restore();
}

const QPixmap& TracksTableItemDelegate::symbolPixmap(const QString& symbol, const QColor& color, qreal dpr) const
{
    // The key joins the symbol, the ARGB colour and the ratio. A selected row, an inactive window
    // or a screen with another scale therefore each get their own pixmap. This class never removes
    // entries.
    const QString key = symbol + QLatin1Char('|') + color.name(QColor::HexArgb) + QLatin1Char('|')
        + QString::number(dpr);
    auto found = m_pixmaps.find(key);
    if (found == m_pixmaps.end())
        found = m_pixmaps.insert(key, Symbols::pixmap(symbol, SymbolSize, color, dpr));
    return *found;
}
