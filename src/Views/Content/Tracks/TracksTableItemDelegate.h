#pragma once

#include <QHash>
#include <QPixmap>
#include <QStyledItemDelegate>

class IsPlayingTableColumnView;

// Draws the cells of the track table: the texts of the cell types at the opacity the model gives,
// and the now-playing symbol in column 0.
class TracksTableItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    static constexpr int SymbolSize = 9;

    TracksTableItemDelegate(IsPlayingTableColumnView* nowPlaying, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    void paintSymbol(QPainter* painter, const QStyleOptionViewItem& option, const QString& symbol,
                     double opacity) const;
    const QPixmap& symbolPixmap(const QString& symbol, const QColor& color, qreal dpr) const;

    IsPlayingTableColumnView* m_nowPlaying;
    mutable QHash<QString, QPixmap> m_pixmaps;
};
