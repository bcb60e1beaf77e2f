/*
 * Exposes the librarian's track list as a flat table model and keeps it in step. On each publish
 * it resets when the row ids differ and otherwise refreshes every cell. It also repaints one
 * now-playing cell whenever the column view reports a change for an id. Cells take their text and
 * opacity from the column helpers. rowOf answers id lookups from a hash that is built lazily and
 * dropped on every reset.
 */
#include "Views/Content/Tracks/TracksTableModel.h"

#include "Services/Librarian.h"
#include "Views/Content/Tracks/Columns/IsPlayingTableColumnView.h"
#include "Views/Content/Tracks/Columns/TitleTableColumnView.h"
#include "Views/Content/Tracks/TracksTableColumn.h"

namespace {

bool sameIds(const QList<Track>& a, const QList<Track>& b)
{
    if (a.size() != b.size())
        return false;
    // Lists that share storage count as equal without comparing ids, so republishing the same list
    // costs nothing per row.
    if (a.isSharedWith(b))
        return true;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a[i].id() != b[i].id())
            return false;
    return true;
}

} // namespace

TracksTableModel::TracksTableModel(const Librarian* librarian, IsPlayingTableColumnView* nowPlaying,
                                   QObject* parent)
    : QAbstractTableModel(parent), m_librarian(librarian), m_nowPlaying(nowPlaying),
      m_tracks(librarian->tracks())
{
    connect(librarian, &Librarian::tracksChanged, this, &TracksTableModel::takePublishedTracks);
    if (nowPlaying) {
        connect(nowPlaying, &IsPlayingTableColumnView::cellChanged, this, [this](const PersistentId& id) {
            const int row = rowOf(id);
            if (row >= 0)
                emit dataChanged(index(row, 0), index(row, 0));
        });
    }
}

void TracksTableModel::takePublishedTracks()
{
    const QList<Track>& published = m_librarian->tracks();
    if (sameIds(m_tracks, published)) {
        // Same ids in the same order keep the rows, the selection and the scroll position. A list
        // that shares storage has nothing new to paint. A different list with the same ids may
        // carry changed fields, so every cell is refreshed.
        const bool shared = m_tracks.isSharedWith(published);
        m_tracks = published;
        if (!shared && !m_tracks.isEmpty())
            emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
        return;
    }
    beginResetModel();
    m_tracks = published;
    // The hash maps ids to old rows, so it is dropped inside the reset and rebuilt on the next
    // rowOf. The same-ids branch keeps it, because no row moved.
    m_rows.clear();
    m_rowsValid = false;
    endResetModel();
}

int TracksTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_tracks.size());
}

int TracksTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : TracksTableColumn::Count;
}

QVariant TracksTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_tracks.size())
        return {};
    const Track& track = m_tracks.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return TracksTableColumn::text(index.column(), track);
    case OpacityRole:
        if (index.column() == TracksTableColumn::IsPlaying)
            return m_nowPlaying ? m_nowPlaying->opacity(track.id()) : 0.0;
        if (index.column() == TracksTableColumn::Title)
            return TitleTableColumnView::opacity(track);
        return 1.0;
    default:
        return {};
    }
}

QVariant TracksTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return {};
    if (role == Qt::DisplayRole)
        return TracksTableColumn::title(section);
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    return {};
}

Qt::ItemFlags TracksTableModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

int TracksTableModel::rowOf(const PersistentId& id) const
{
    if (!m_rowsValid) {
        m_rows.clear();
        m_rows.reserve(m_tracks.size());
        // The first row with an id wins, as the librarian's own lookup does.
        for (qsizetype i = m_tracks.size() - 1; i >= 0; --i)
            m_rows.insert(m_tracks[i].id(), int(i));
        m_rowsValid = true;
    }
    return m_rows.value(id, -1);
}
