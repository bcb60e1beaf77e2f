#pragma once

#include "Models/PersistentId.h"

#include <QItemSelectionModel>
#include <QObject>
#include <QSet>

#include <functional>

class QAbstractItemView;

// Binds the row selection of an item view, whose rows stand for record ids, to a set of ids held
// elsewhere. Only user actions on the view write the set; a change of the set from elsewhere,
// and every reset of the model (which clears the view's selection without a signal), re-applies
// the set to the view in one selection, without writing it back. Ids without a row stay in the
// set until a user action replaces the selection.
class SelectionBinding : public QObject
{
    Q_OBJECT

public:
    struct Rows
    {
        std::function<int(const PersistentId&)> rowOf; // -1 when the id has no row
        std::function<PersistentId(int)> idAt;
    };
    using Read = std::function<const QSet<PersistentId>&()>;
    using Write = std::function<void(const QSet<PersistentId>&)>;

    // The view's model and selection model must be set and stay the same.
    SelectionBinding(QAbstractItemView* view, Rows rows, Read read, Write write);

    // Shows the bound set on the view (unless the change came from this binding's own write).
    void boundSetChanged();
    void reapply();

    // The view's selection command for the user action under way: one that clears the selection
    // makes the written set exactly the selected rows; others add and remove rows from it.
    void noteCommand(QItemSelectionModel::SelectionFlags command) { m_lastCommand = command; }

private:
    void viewSelectionChanged(const QItemSelection& selected, const QItemSelection& deselected);
    void addIds(const QItemSelection& selection, QSet<PersistentId>& into, bool remove) const;

    QAbstractItemView* m_view;
    Rows m_rows;
    Read m_read;
    Write m_write;
    QItemSelectionModel::SelectionFlags m_lastCommand = QItemSelectionModel::ClearAndSelect;
    bool m_applying = false;
    bool m_writing = false;
};
