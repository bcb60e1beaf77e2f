/*
 * Lays out gallery items as a fixed-width grid of rows inside a vertically scrolling area,
 * creating tile widgets only for rows near the view. setItems splits the items into rows keyed by
 * their ids, hands existing tiles to new rows with an equal key, and deletes the rest.
 * updateVisibility runs on scroll, resize, show and font change. It builds rows within a screen of
 * the view, unpacks their pictures, packs pictures more than three screens away, and calls
 * becameVisible on tiles newly at least half in view. m_visible and m_unpacked hold raw tile
 * pointers, so a tile must leave both before it is deleted.
 */
#include "Components/Gallery/GalleryView.h"

#include "Components/Gallery/GalleryItemView.h"

#include <QEvent>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>

namespace {

constexpr int margin = 20;  // around the grid, inside the scrolling area
constexpr int spacing = 16; // between tiles, both ways

} // namespace

// Ids are fed in row order, each with a presence flag, so an absent id hashes apart from an empty
// string.
size_t qHash(const GalleryView::RowKey& key, size_t seed) noexcept
{
    for (const auto& id : key.ids)
        seed = id ? qHashMulti(seed, true, *id) : qHashMulti(seed, false);
    return seed;
}

GalleryView::GalleryView(const QList<GalleryItem>& items, const QString& icon, QWidget* parent)
    : QScrollArea(parent), m_grid(new QWidget), m_icon(icon)
{
    // relayout sizes the grid; the scroll area does not stretch it.
    setWidgetResizable(false);
    setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    setFrameShape(QFrame::NoFrame);
    // Vertical scrolling only: no bar, and no sideways wheel or swipe either.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    horizontalScrollBar()->setEnabled(false);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_grid->setAutoFillBackground(false);
    setWidget(m_grid);
    viewport()->setAutoFillBackground(false);
    // The tile size is measured from the grid's font, which the tiles inherit as its children.
    m_tileSize = GalleryItemView::tileSize(m_grid->font());
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &GalleryView::updateVisibility);
    // Horizontal offset changes also refresh visibility, because the view rectangle is derived
    // from the grid's position.
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, &GalleryView::updateVisibility);
    setItems(items);
}

GalleryView::~GalleryView() = default;

void GalleryView::setIcon(const QString& icon)
{
    m_icon = icon;
    for (const Row& row : m_rows)
        for (GalleryItemView* tile : row.tiles)
            tile->setIcon(icon);
}

void GalleryView::setItems(const QList<GalleryItem>& items)
{
    m_items = items;

    // Old rows by key, each key's rows in order, so that repeated rows pair up in order too.
    QHash<RowKey, QList<qsizetype>> oldByKey;
    oldByKey.reserve(qsizetype(m_rows.size()));
    for (qsizetype i = 0; i < qsizetype(m_rows.size()); ++i)
        oldByKey[m_rows[size_t(i)].key].append(i);
    QHash<RowKey, qsizetype> taken; // how many rows of a key are already handed on

    std::vector<Row> rows;
    rows.reserve(size_t((items.size() + columns - 1) / columns));
    // Each row takes the next `columns` items and the last may be short; with 10 items and 4
    // columns, rows start at 0, 4 and 8 with sizes 4, 4 and 2.
    for (qsizetype first = 0; first < items.size(); first += columns) {
        Row row;
        row.first = first;
        row.size = std::min<qsizetype>(columns, items.size() - first);
        row.key.ids.reserve(row.size);
        for (qsizetype i = first; i < first + row.size; ++i)
            row.key.ids.append(items[i].id);

        auto found = oldByKey.constFind(row.key);
        if (found != oldByKey.constEnd()) {
            qsizetype& used = taken[row.key];
            // When a key occurs more often in the new list than in the old one, only its first
            // matches receive tiles; the others stay empty and are built lazily.
            if (used < found->size()) {
                Row& old = m_rows[size_t(found->at(used++))];
                // The handed-on tiles keep their pictures, and relayout moves them. Equal keys
                // already mean equal ids, so only title, icon and loader are refreshed.
                row.tiles = std::move(old.tiles);
                // Cleared so the delete loop below skips tiles that were handed on.
                old.tiles.clear();
                for (qsizetype i = 0; i < row.tiles.size(); ++i) {
                    const GalleryItem& item = items[first + i];
                    row.tiles[i]->setTitle(item.title.value_or(QString()));
                    row.tiles[i]->setIcon(m_icon);
                    row.tiles[i]->setLoadImage(item.loadImage);
                }
            }
        }
        rows.push_back(std::move(row));
    }

    for (Row& old : m_rows)
        for (GalleryItemView* tile : old.tiles) {
            // The tile leaves both sets before deletion, so no dangling pointer remains in them.
            forget(tile);
            delete tile;
        }
    m_rows = std::move(rows);
    relayout();
    updateVisibility();
}

qsizetype GalleryView::rowSize(qsizetype row) const
{
    // Any out-of-range row reports size 0.
    return row >= 0 && row < rowCount() ? m_rows[size_t(row)].size : 0;
}

QList<GalleryItemView*> GalleryView::rowTiles(qsizetype row)
{
    if (row < 0 || row >= rowCount())
        return {};
    Row& r = m_rows[size_t(row)];
    // Asking for a row's tiles builds them even far from the view, so callers always get real
    // widgets for a valid row.
    if (r.tiles.isEmpty())
        buildTiles(r, row);
    return r.tiles;
}

GalleryItemView* GalleryView::tileAt(qsizetype index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    // index / columns picks the row and index % columns the tile within it.
    return rowTiles(index / columns).value(index % columns);
}

bool GalleryView::isTileVisible(qsizetype index) const
{
    if (index < 0 || index >= m_items.size())
        return false;
    const Row& row = m_rows[size_t(index / columns)];
    // A row with no tiles built yet counts as not visible.
    return !row.tiles.isEmpty() && m_visible.contains(row.tiles[index % columns]);
}

int GalleryView::rowPitch() const
{
    return m_tileSize.height() + spacing;
}

QRect GalleryView::rowRect(qsizetype row) const
{
    const int width = columns * m_tileSize.width() + (columns - 1) * spacing;
    return {margin, margin + int(row) * rowPitch(), width, m_tileSize.height()};
}

int GalleryView::fullRowWidth() const
{
    // Adds the vertical bar's hinted width and both frame edges to the grid width, giving the
    // outer width that shows a full row beside the bar.
    return m_grid->width() + verticalScrollBar()->sizeHint().width() + 2 * frameWidth();
}

void GalleryView::buildTiles(Row& row, qsizetype rowIndex)
{
    row.tiles.reserve(row.size);
    for (qsizetype i = row.first; i < row.first + row.size; ++i) {
        const GalleryItem& item = m_items[i];
        auto* tile = new GalleryItemView(item.title.value_or(QString()), m_icon, item.image, item.loadImage, m_grid);
        // Every later decoded picture adds the tile to m_unpacked. A tile given an image at
        // construction emitted before this connection existed, so it is added directly.
        connect(tile, &GalleryItemView::imageUnpacked, this, [this, tile] { m_unpacked.insert(tile); });
        if (tile->hasImage())
            m_unpacked.insert(tile);
        row.tiles.append(tile);
    }
    // The tiles are placed before they are shown, so they never appear at the grid's origin.
    placeRow(row, rowIndex);
    for (GalleryItemView* tile : row.tiles)
        tile->show();
}

void GalleryView::forget(GalleryItemView* tile)
{
    m_visible.remove(tile);
    m_unpacked.remove(tile);
}

void GalleryView::placeRow(Row& row, qsizetype rowIndex)
{
    const QRect rect = rowRect(rowIndex);
    for (qsizetype i = 0; i < row.tiles.size(); ++i)
        row.tiles[i]->move(rect.x() + int(i) * (m_tileSize.width() + spacing), rect.y());
}

void GalleryView::relayout()
{
    const int rows = int(m_rows.size());
    const int width = 2 * margin + columns * m_tileSize.width() + (columns - 1) * spacing;
    // With 3 rows and a tile height of 299: 40 + 897 + 32 = 969.
    const int height = rows == 0 ? 2 * margin : 2 * margin + rows * m_tileSize.height() + (rows - 1) * spacing;
    m_grid->setFixedSize(width, height);
    // Rows that have no tiles yet have nothing to move.
    for (qsizetype i = 0; i < qsizetype(m_rows.size()); ++i)
        if (!m_rows[size_t(i)].tiles.isEmpty())
            placeRow(m_rows[size_t(i)], i);
}

void GalleryView::updateVisibility()
{
    // When the view is hidden or empty, nothing counts as visible. Clearing the set makes tiles
    // seen again later count as newly visible.
    if (!isVisible() || m_rows.empty()) {
        m_visible.clear();
        return;
    }
    // The part of the grid in view, in the grid's coordinates.
    const QRect view(-m_grid->pos(), viewport()->size());
    const int pitch = rowPitch();
    const auto rowAt = [&](int y) {
        // Maps a grid y to a row clamped into range. With pitch 315 (299 + 16), y 630 gives (630 -
        // 20) / 315 = 1, and y values above the grid clamp to 0.
        return std::clamp<qsizetype>((y - margin) / pitch, 0, qsizetype(m_rows.size()) - 1);
    };

    // Build the rows from a screen above to a screen below the view.
    const qsizetype buildFrom = rowAt(view.top() - view.height());
    const qsizetype buildTo = rowAt(view.bottom() + view.height());
    for (qsizetype i = buildFrom; i <= buildTo; ++i) {
        if (m_rows[size_t(i)].tiles.isEmpty())
            buildTiles(m_rows[size_t(i)], i);
        for (GalleryItemView* tile : m_rows[size_t(i)].tiles)
            tile->unpackImage();
    }
    // Pictures more than three screens away are packed.
    const qsizetype keepFrom = rowAt(view.top() - 3 * view.height());
    const qsizetype keepTo = rowAt(view.bottom() + 3 * view.height());
    for (auto it = m_unpacked.begin(); it != m_unpacked.end();) {
        // A tile's row comes from its own y, which placeRow set.
        const qsizetype row = rowAt((*it)->y());
        if (row < keepFrom || row > keepTo) {
            (*it)->packImage();
            if ((*it)->isImagePacked()) {
                it = m_unpacked.erase(it);
                continue;
            }
        }
        ++it;
    }

    QSet<GalleryItemView*> visible;
    const qsizetype tileArea = qsizetype(m_tileSize.width()) * m_tileSize.height();
    for (qsizetype i = rowAt(view.top()); i <= rowAt(view.bottom()); ++i)
        for (GalleryItemView* tile : m_rows[size_t(i)].tiles) {
            const QRect shown = tile->geometry().intersected(view);
            // A tile counts as visible when at least half its area is in view; a 262 x 299 tile
            // needs 39169 square pixels shown.
            if (!shown.isEmpty() && 2 * qsizetype(shown.width()) * shown.height() >= tileArea)
                visible.insert(tile);
        }

    QList<GalleryItemView*> appeared;
    for (GalleryItemView* tile : std::as_const(visible))
        if (!m_visible.contains(tile))
            appeared.append(tile);
    m_visible = std::move(visible);
    // In grid order, so that loads start top to bottom.
    std::sort(appeared.begin(), appeared.end(), [](const GalleryItemView* a, const GalleryItemView* b) {
        return std::pair(a->y(), a->x()) < std::pair(b->y(), b->x());
    });
    // The QPointer copies let the loop skip a tile that was deleted while an earlier tile's
    // becameVisible ran.
    for (const QPointer<GalleryItemView>& tile : QList<QPointer<GalleryItemView>>(appeared.begin(), appeared.end()))
        if (tile)
            tile->becameVisible();
}

void GalleryView::scheduleVisibilityUpdate()
{
    // Several requests before the event loop runs are merged into one update.
    if (m_updateQueued)
        return;
    m_updateQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_updateQueued = false;
        updateVisibility();
    });
}

void GalleryView::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    // A new viewport size changes which rows are near and which tiles are half in view.
    updateVisibility();
}

void GalleryView::showEvent(QShowEvent* event)
{
    QScrollArea::showEvent(event);
    updateVisibility();
    scheduleVisibilityUpdate(); // again once the surrounding layouts have settled
}

void GalleryView::hideEvent(QHideEvent* event)
{
    QScrollArea::hideEvent(event);
    // Hidden tiles stop counting as visible, so showing the view again reports them anew.
    m_visible.clear();
}

void GalleryView::changeEvent(QEvent* event)
{
    QScrollArea::changeEvent(event);
    // A new tile size changes the row pitch, so every built row is moved and visibility is worked
    // out again.
    if (event->type() == QEvent::FontChange) {
        m_tileSize = GalleryItemView::tileSize(m_grid->font());
        relayout();
        updateVisibility();
    }
}
