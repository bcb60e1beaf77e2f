/*
 * Shows the library's tracks as a table and ties it to the app state. It builds the model, the
 * delegate and the now-playing column view, sets fixed row heights, and makes the header clickable
 * and movable. Header clicks become sort orders held in AppState, and the indicator is always
 * redrawn from that order. Row selection is kept in step with AppState through SelectionBinding.
 * Column order, visibility and widths are restored from preferences at construction and saved
 * after each user move, resize or toggle; m_restoring suppresses saving while the code moves
 * sections itself.
 */
#include "Views/Content/Tracks/TracksTableView.h"

#include "Lib/Preferences.h"
#include "Models/AppState.h"
#include "Services/Discjockey.h"
#include "Services/Librarian.h"
#include "Views/Content/Tracks/Columns/IsPlayingTableColumnView.h"
#include "Views/Content/Tracks/SelectionBinding.h"
#include "Views/Content/Tracks/TracksContextMenuView.h"
#include "Views/Content/Tracks/TracksTableColumn.h"
#include "Views/Content/Tracks/TracksTableItemDelegate.h"
#include "Views/Content/Tracks/TracksTableModel.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMenu>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionViewItem>

#include <algorithm>

namespace {

// Initial widths of the resizable columns.
int defaultWidth(int column)
{
    switch (column) {
    case TracksTableColumn::Duration: return 72;
    case TracksTableColumn::Title: return 260;
    case TracksTableColumn::Artist: return 180;
    case TracksTableColumn::Album: return 200;
    case TracksTableColumn::AlbumArtist: return 160;
    case TracksTableColumn::Genre: return 120;
    case TracksTableColumn::Bpm: return 60;
    default: return 100;
    }
}

} // namespace

TracksTableView::TracksTableView(AppState* appState, Discjockey* dj, Librarian* librarian, QWidget* parent)
    : QTableView(parent), m_appState(appState), m_dj(dj), m_librarian(librarian)
{
    // The now-playing view is created before the model and the delegate, because both take it.
    // Without a discjockey it gets a null player.
    m_nowPlaying = new IsPlayingTableColumnView(dj ? dj->player() : nullptr, this);
    m_model = new TracksTableModel(librarian, m_nowPlaying, this);
    setModel(m_model);
    setItemDelegate(new TracksTableItemDelegate(m_nowPlaying, this));

    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSortingEnabled(false);
    setShowGrid(false);
    setAlternatingRowColors(true);
    setWordWrap(false);
    setTextElideMode(Qt::ElideRight);
    setCornerButtonEnabled(false);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setFrameShape(QFrame::NoFrame);

    QHeaderView* rows = verticalHeader();
    rows->hide();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    // The row height comes from the font height plus padding. With the vertical header hidden and
    // set to Fixed, the user cannot resize rows.
    rows->setDefaultSectionSize(fontMetrics().height() + 8);

    QHeaderView* header = horizontalHeader();
    // The header minimum comes from column 0's fixed width, so the narrow now-playing column is
    // not widened to the style's default minimum.
    header->setMinimumSectionSize(TracksTableColumn::all().first().fixedWidth);
    header->setSectionsClickable(true);
    header->setSectionsMovable(true);
    header->setHighlightSections(false);
    header->setSortIndicatorShown(true);
    header->setStretchLastSection(true); // the last column takes the rest of the width
    header->setTextElideMode(Qt::ElideRight);
    QFont small = header->font();
    small.setPointSizeF(small.pointSizeF() * 0.9);
    header->setFont(small);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header->setContextMenuPolicy(Qt::CustomContextMenu);
    const QList<TracksTableColumn>& columns = TracksTableColumn::all();
    // Fixed columns get a computed width the user cannot change. Resizable columns start at
    // defaultWidth, which is also recorded in m_widths so that a later save or unhide has a width
    // to use.
    for (int c = 0; c < columns.size(); ++c) {
        if (columns[c].fixedWidth > 0) {
            m_fixedWidths.insert(c, fixedSectionWidth(c));
            header->setSectionResizeMode(c, QHeaderView::Fixed);
            header->resizeSection(c, m_fixedWidths.value(c));
        } else {
            header->setSectionResizeMode(c, QHeaderView::Interactive);
            header->resizeSection(c, defaultWidth(c));
            m_widths.insert(c, defaultWidth(c));
        }
    }
    // The layout is restored after every section has its default mode and width, so stored values
    // override the defaults. The header signals are connected only below, so the moves and resizes
    // made during restore never reach sectionMoved or sectionResized.
    restoreCustomization();

    connect(header, &QHeaderView::sectionClicked, this, &TracksTableView::headerClicked);
    connect(header, &QHeaderView::sectionMoved, this, &TracksTableView::sectionMoved);
    connect(header, &QHeaderView::sectionResized, this, &TracksTableView::sectionResized);
    connect(header, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        std::unique_ptr<QMenu> menu = headerMenu();
        menu->exec(horizontalHeader()->viewport()->mapToGlobal(pos));
    });

    connect(appState, &AppState::sortOrderChanged, this, &TracksTableView::showSortIndicator);
    // Called once here because sortOrderChanged fires only on later changes.
    showSortIndicator();

    // The binding converts between rows and ids through the model, and reads and writes AppState's
    // selected set. reapply then selects the stored ids in the freshly built table.
    m_selection = new SelectionBinding(
        this,
        {[this](const PersistentId& id) { return m_model->rowOf(id); },
         [this](int row) { return m_model->idAt(row); }},
        [appState]() -> const QSet<PersistentId>& { return appState->selectedTracks(); },
        [appState](const QSet<PersistentId>& ids) { appState->setSelectedTracks(ids); });
    connect(appState, &AppState::selectedTracksChanged, m_selection, &SelectionBinding::boundSetChanged);
    m_selection->reapply();

    connect(this, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        // The clicked index only gates the call; play(true) is given no track from it, just like
        // the menu's "Play".
        if (index.isValid() && m_dj)
            m_dj->play(true);
    });
}

TracksTableView::~TracksTableView() = default;

int TracksTableView::fixedSectionWidth(int column) const
{
    const TracksTableColumn& spec = TracksTableColumn::all().at(column);
    if (!spec.sortField) // the now-playing column holds its symbol only
        return spec.fixedWidth;
    // The number columns hold their title beside the sort indicator and a number with its total,
    // in the fonts in use, and are never narrower than their nominal width.
    const int title = horizontalHeader()->sectionSizeHint(column); // counts the indicator
    // Measures the sample text "88 of 88" as a view item in this view's font and style. The widest
    // of the nominal width, the header hint and this text wins; for example, nominal 50, header 64
    // and text 58 give 64.
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.features |= QStyleOptionViewItem::HasDisplay;
    option.text = QStringLiteral("88 of 88");
    const int text = style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), this).width();
    return std::max({spec.fixedWidth, title, text});
}

// Sorting ---------------------------------------------------------------------------------------

void TracksTableView::headerClicked(int column)
{
    // Columns without a sort field, such as column 0, and out-of-range sections leave the order
    // unchanged, but they still get the indicator reset below.
    if (column >= 0 && column < TracksTableColumn::Count) {
        if (const auto field = TracksTableColumn::all().at(column).sortField)
            m_appState->setSortOrder(TracksTableColumn::sortOrderAfterClick(m_appState->sortOrder(), *field));
    }
    // The header flips its own indicator on a click; the sort order alone decides it.
    showSortIndicator();
}

void TracksTableView::showSortIndicator()
{
    QHeaderView* header = horizontalHeader();
    const QList<TrackSortKey>& order = m_appState->sortOrder();
    // With no sort key the column is -1, which clears the indicator. columnOf also gives -1 for a
    // field that no column sorts by.
    const int column = order.isEmpty() ? -1 : TracksTableColumn::columnOf(order.first().field);
    const Qt::SortOrder direction = !order.isEmpty() && order.first().order == TrackSortKey::Order::Descending
        ? Qt::DescendingOrder
        : Qt::AscendingOrder;
    // Blocking the header's signals stops setSortIndicator from emitting sortIndicatorChanged to
    // any listener. The viewport update repaints the arrow.
    const QSignalBlocker block(header);
    header->setSortIndicator(column, direction);
    header->viewport()->update();
}

// Mouse -----------------------------------------------------------------------------------------

void TracksTableView::mousePressEvent(QMouseEvent* event)
{
    // A right click opens the row's menu and leaves the selection as it is.
    if (event->button() == Qt::RightButton) {
        // Returning without calling the base keeps QTableView from moving the current index or the
        // selection. The context menu arrives through its own event.
        event->accept();
        return;
    }
    QTableView::mousePressEvent(event);
}

void TracksTableView::mouseReleaseEvent(QMouseEvent* event)
{
    // The matching release is swallowed too, so the base never sees half of a right click.
    if (event->button() == Qt::RightButton) {
        event->accept();
        return;
    }
    QTableView::mouseReleaseEvent(event);
}

void TracksTableView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Only left double-clicks reach the base, which emits doubleClicked and so starts playback.
    // Double-clicks with other buttons are consumed.
    if (event->button() != Qt::LeftButton) {
        event->accept();
        return;
    }
    QTableView::mouseDoubleClickEvent(event);
}

QItemSelectionModel::SelectionFlags TracksTableView::selectionCommand(const QModelIndex& index,
                                                                      const QEvent* event) const
{
    // Each command that QTableView computes is passed to the binding before the selection model
    // applies it. The command is returned unchanged.
    const QItemSelectionModel::SelectionFlags command = QTableView::selectionCommand(index, event);
    m_selection->noteCommand(command);
    return command;
}

// Context menu ----------------------------------------------------------------------------------

QSet<PersistentId> TracksTableView::menuIds(int row) const
{
    // Rows outside the model give the empty set.
    if (row < 0 || row >= m_model->rowCount())
        return {};
    const PersistentId id = m_model->idAt(row);
    const QSet<PersistentId>& selected = m_appState->selectedTracks();
    // A right click inside the selection acts on the whole selection; outside it, on that row
    // only. This is why mousePressEvent leaves the selection alone on a right click.
    if (selected.contains(id))
        return selected;
    return {id};
}

std::unique_ptr<TracksContextMenuView> TracksTableView::menuForRow(int row)
{
    const QSet<PersistentId> ids = menuIds(row);
    // A menu is built only for exactly one track. A right click on a row inside a selection of
    // several tracks opens no menu.
    if (ids.size() != 1)
        return nullptr;
    // The track is looked up again through the librarian, so an id the librarian no longer
    // resolves gives no menu.
    const std::optional<Track> track = m_librarian->findTrackById(*ids.cbegin());
    if (!track)
        return nullptr;
    return std::make_unique<TracksContextMenuView>(m_dj, *track, this);
}

void TracksTableView::contextMenuEvent(QContextMenuEvent* event)
{
    // The event comes through the viewport, in its coordinates.
    const QModelIndex index = indexAt(event->pos());
    if (!index.isValid())
        return;
    // exec blocks until the menu closes, and the unique_ptr then deletes it. Each right click
    // therefore builds a fresh menu holding the current track.
    if (std::unique_ptr<TracksContextMenuView> menu = menuForRow(index.row()))
        menu->exec(event->globalPos());
}

// Column customisation --------------------------------------------------------------------------

std::unique_ptr<QMenu> TracksTableView::headerMenu()
{
    auto menu = std::make_unique<QMenu>(this);
    QHeaderView* header = horizontalHeader();
    // Column 0 gets no entry, so it cannot be hidden. Each entry's check mark reflects whether its
    // section is shown when the menu opens.
    for (int c = TracksTableColumn::IsPlaying + 1; c < TracksTableColumn::Count; ++c) {
        QAction* action = menu->addAction(TracksTableColumn::title(c));
        action->setCheckable(true);
        action->setChecked(!header->isSectionHidden(c));
        connect(action, &QAction::toggled, this, [this, c](bool shown) {
            horizontalHeader()->setSectionHidden(c, !shown);
            // Showing a column puts back the width last recorded in m_widths. The layout is saved
            // after both hiding and showing.
            if (shown && m_widths.contains(c))
                horizontalHeader()->resizeSection(c, m_widths.value(c));
            saveCustomization();
        });
    }
    return menu;
}

void TracksTableView::restoreCustomization()
{
    m_restoring = true;
    // Missing or unreadable preference text decodes to an empty customisation, which leaves the
    // default layout in place.
    const TracksTableCustomization stored = TracksTableCustomization::decode(
        Preferences::settings()->value(TracksTableCustomization::PreferenceKey).toString());
    const QList<TracksTableColumn>& columns = TracksTableColumn::all();
    QHeaderView* header = horizontalHeader();

    // Columns with a stored position take it; the others keep their place in the default order.
    QList<int> order;
    for (int c = TracksTableColumn::IsPlaying + 1; c < TracksTableColumn::Count; ++c)
        order.append(c);
    // Ties go to the column with a stored position.
    const auto rank = [&](int c) {
        const auto found = stored.columns.constFind(columns[c].customizationId);
        if (found != stored.columns.cend() && found->position)
            return std::make_pair(*found->position, 0);
        return std::make_pair(c, 1);
    };
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return rank(a) < rank(b); });
    // Moves the sorted columns into visual slots 1, 2 and so on. visualIndex is re-read each time
    // because every move shifts the other sections. Slot 0 stays with the now-playing column.
    for (int visual = 0; visual < order.size(); ++visual)
        header->moveSection(header->visualIndex(order[visual]), visual + 1);

    for (int c = TracksTableColumn::IsPlaying + 1; c < TracksTableColumn::Count; ++c) {
        const auto found = stored.columns.constFind(columns[c].customizationId);
        if (found == stored.columns.cend())
            continue;
        // Stored widths apply only to resizable columns; fixed columns keep the width computed at
        // construction.
        if (found->width && columns[c].fixedWidth == 0) {
            header->resizeSection(c, *found->width);
            m_widths.insert(c, *found->width);
        }
        header->setSectionHidden(c, !found->visible);
    }
    m_restoring = false;
}

void TracksTableView::saveCustomization()
{
    // Saving is skipped while restoring, so a half-applied layout is never written back.
    if (m_restoring)
        return;
    const QList<TracksTableColumn>& columns = TracksTableColumn::all();
    const QHeaderView* header = horizontalHeader();
    TracksTableCustomization current;
    for (int c = TracksTableColumn::IsPlaying + 1; c < TracksTableColumn::Count; ++c) {
        TracksTableCustomization::Column column;
        // Positions are visual indexes that count column 0, so the first movable column saves 1.
        // Restore uses these numbers only to rank columns against each other.
        column.position = header->visualIndex(c);
        column.visible = !header->isSectionHidden(c);
        // Fixed columns save their computed width, which restore ignores. Resizable columns
        // without a recorded width fall back to defaultWidth.
        column.width = columns[c].fixedWidth > 0 ? m_fixedWidths.value(c) : m_widths.value(c, defaultWidth(c));
        current.columns.insert(columns[c].customizationId, column);
    }
    Preferences::settings()->setValue(TracksTableCustomization::PreferenceKey, current.encode());
}

void TracksTableView::sectionMoved(int logical, int oldVisual, int newVisual)
{
    if (m_restoring)
        return;
    QHeaderView* header = horizontalHeader();
    // The now-playing column stays first.
    if (logical == TracksTableColumn::IsPlaying || newVisual == 0) {
        // The reverse move runs under m_restoring, so this handler's re-entrant call returns at
        // once instead of saving.
        m_restoring = true;
        header->moveSection(newVisual, oldVisual);
        m_restoring = false;
        return;
    }
    saveCustomization();
}

void TracksTableView::sectionResized(int logical, int oldSize, int newSize)
{
    Q_UNUSED(oldSize);
    // Ignores resizes made while restoring, sizes of 0 such as hiding a section reports, column 0
    // and fixed columns. In all of these cases m_widths and the preferences stay as they were.
    if (m_restoring || newSize <= 0 || logical <= TracksTableColumn::IsPlaying)
        return;
    if (TracksTableColumn::all().at(logical).fixedWidth > 0)
        return;
    // The last column's width follows the view's; it keeps the width the user gave it.
    QHeaderView* header = horizontalHeader();
    // Finds the last visible section in visual order; if that is the one resized, the width is not
    // recorded. For example, with Bpm hidden and Genre last, window resizes that stretch Genre are
    // ignored, while resizing Title is stored.
    for (int visual = header->count() - 1; visual >= 0; --visual) {
        const int last = header->logicalIndex(visual);
        if (header->isSectionHidden(last))
            continue;
        if (last == logical)
            return;
        break;
    }
    // An unchanged width, such as the resize that follows unhiding a column at its recorded width,
    // does not trigger another save.
    if (m_widths.value(logical) == newSize)
        return;
    m_widths.insert(logical, newSize);
    saveCustomization();
}
