#pragma once

#include "Components/Gallery/GalleryItem.h"

#include <QHash>
#include <QList>
#include <QScrollArea>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

class GalleryItemView;

// A vertically scrolling grid of gallery tiles, four to a row. A row is identified by the ids
// of its items in order: across setItems() an unchanged row keeps its tiles, with their
// pictures, while a changed row gets new ones. Tiles of rows far from the view are built when
// scrolling nears them; once built they stay. Pictures of tiles far from the view are kept
// packed and unpacked as scrolling nears them again, so that a long gallery holds few decoded. Each time at least half of a tile comes into
// view, the tile is told, so that it can load its picture.
class GalleryView : public QScrollArea
{
    Q_OBJECT

public:
    static constexpr int columns = 4;

    explicit GalleryView(const QList<GalleryItem>& items = {}, const QString& icon = {}, QWidget* parent = nullptr);
    ~GalleryView() override;

    void setItems(const QList<GalleryItem>& items);
    const QList<GalleryItem>& items() const { return m_items; }
    QString icon() const { return m_icon; }
    // The placeholder symbol of every tile.
    void setIcon(const QString& icon);

    qsizetype rowCount() const { return qsizetype(m_rows.size()); }
    // Number of items in a row.
    qsizetype rowSize(qsizetype row) const;
    // The tiles of a row, built on demand; index the row's items.
    QList<GalleryItemView*> rowTiles(qsizetype row);
    // The tile of the item at a position in the list, built on demand; null when out of range.
    GalleryItemView* tileAt(qsizetype index);
    // Whether the tile of that item counts as visible (at least half of it in view).
    bool isTileVisible(qsizetype index) const;
    // The area of the grid a row occupies, in the grid's coordinates.
    QRect rowRect(qsizetype row) const;
    // The width that shows a whole row beside the vertical scroll bar. The gallery never scrolls
    // sideways: narrower, the row is cut at the right.
    int fullRowWidth() const;

    // Re-reads the view's geometry: builds the tiles near the view and tells those that came
    // into view. Runs by itself on scrolling, resizing, showing and new items.
    void updateVisibility();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct RowKey
    {
        QList<std::optional<QString>> ids;
        bool operator==(const RowKey& other) const { return ids == other.ids; }
    };
    friend size_t qHash(const RowKey& key, size_t seed) noexcept;

    struct Row
    {
        RowKey key;
        qsizetype first = 0; // position of the row's first item in the list
        qsizetype size = 0;
        QList<GalleryItemView*> tiles; // empty until built
    };

    void buildTiles(Row& row, qsizetype rowIndex);
    void placeRow(Row& row, qsizetype rowIndex);
    void relayout();
    void scheduleVisibilityUpdate();
    int rowPitch() const;
    void forget(GalleryItemView* tile);

    QWidget* m_grid;
    QList<GalleryItem> m_items;
    QString m_icon;
    std::vector<Row> m_rows;
    QSize m_tileSize;
    QSet<GalleryItemView*> m_visible;
    QSet<GalleryItemView*> m_unpacked; // tiles holding a decoded picture
    bool m_updateQueued = false;
};
