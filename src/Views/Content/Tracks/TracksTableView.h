#pragma once

#include "Models/PersistentId.h"
#include "Views/Content/Tracks/TracksTableCustomization.h"

#include <QHash>
#include <QSet>
#include <QTableView>

#include <memory>

class AppState;
class Discjockey;
class IsPlayingTableColumnView;
class Librarian;
class QMenu;
class SelectionBinding;
class TracksContextMenuView;
class TracksTableModel;

// The track table: one row per track of the librarian's published list, in that order. It never
// sorts or filters: a header click writes the new sort order into AppState (whose change makes the
// application reload the list) and shows the indicator of its first key; the row selection is
// bound to AppState's selected tracks. A double-click plays from the selection; a right click
// opens the menu of one row without changing the selection. Columns 2-10 can be hidden, moved and
// resized (2 and 3 keep their width); the layout is kept in the preferences.
class TracksTableView : public QTableView
{
    Q_OBJECT

public:
    TracksTableView(AppState* appState, Discjockey* dj, Librarian* librarian, QWidget* parent = nullptr);
    ~TracksTableView() override;

    TracksTableModel* tracksModel() const { return m_model; }

    // The ids a menu opened on the row concerns: the whole selection when the row is selected,
    // else the row alone.
    QSet<PersistentId> menuIds(int row) const;
    // The menu for a row: only when exactly one id is concerned and its track is loaded.
    std::unique_ptr<TracksContextMenuView> menuForRow(int row);
    // The header's menu: one checkable entry per customisable column.
    std::unique_ptr<QMenu> headerMenu();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event = nullptr) const override;

private:
    int fixedSectionWidth(int column) const;
    void headerClicked(int column);
    void showSortIndicator();
    void restoreCustomization();
    void saveCustomization();
    void sectionMoved(int logical, int oldVisual, int newVisual);
    void sectionResized(int logical, int oldSize, int newSize);

    AppState* m_appState;
    Discjockey* m_dj;
    Librarian* m_librarian;
    IsPlayingTableColumnView* m_nowPlaying;
    TracksTableModel* m_model;
    SelectionBinding* m_selection;
    QHash<int, int> m_widths; // last visible width of each resizable column
    QHash<int, int> m_fixedWidths; // width of each column the user cannot resize
    bool m_restoring = false;
};
