#pragma once

#include "Models/PersistentId.h"
#include "Models/Track.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QList>

class IsPlayingTableColumnView;
class Librarian;

// The rows of the track table: the librarian's published track list, shared (never copied per
// row), one row per track in the list's order. Row lookups by id go through a hash built on
// first use after each publish.
class TracksTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    // The opacity (double) a cell's text is drawn at.
    static constexpr int OpacityRole = Qt::UserRole + 1;

    TracksTableModel(const Librarian* librarian, IsPlayingTableColumnView* nowPlaying,
                     QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    const QList<Track>& tracks() const { return m_tracks; }
    const Track& trackAt(int row) const { return m_tracks.at(row); }
    PersistentId idAt(int row) const { return m_tracks.at(row).id(); }
    // The row of the track with that id, or -1.
    int rowOf(const PersistentId& id) const;

    IsPlayingTableColumnView* nowPlaying() const { return m_nowPlaying; }

private:
    // Takes the librarian's list: a reset when the row ids change, else a refresh of the cells.
    void takePublishedTracks();

    const Librarian* m_librarian;
    IsPlayingTableColumnView* m_nowPlaying;
    QList<Track> m_tracks;
    mutable QHash<PersistentId, int> m_rows;
    mutable bool m_rowsValid = false;
};
