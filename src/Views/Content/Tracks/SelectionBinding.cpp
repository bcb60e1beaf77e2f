/*
 * Keeps a view's selection and an outside id set in step. reapply maps the set's ids to rows and
 * selects them in one call, under m_applying, so the resulting selectionChanged is not written
 * back. User changes go through viewSelectionChanged, which writes the new set under m_writing.
 * That way the caller's boundSetChanged call does not reapply it.
 */
#include "Views/Content/Tracks/SelectionBinding.h"

#include <QAbstractItemView>

#include <algorithm>

SelectionBinding::SelectionBinding(QAbstractItemView* view, Rows rows, Read read, Write write)
    : QObject(view), m_view(view), m_rows(std::move(rows)), m_read(std::move(read)), m_write(std::move(write))
{
    connect(view->model(), &QAbstractItemModel::modelReset, this, &SelectionBinding::reapply);
    connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &SelectionBinding::viewSelectionChanged);
}

void SelectionBinding::boundSetChanged()
{
    if (!m_writing)
        reapply();
}

void SelectionBinding::reapply()
{
    QAbstractItemModel* model = m_view->model();
    const QSet<PersistentId>& ids = m_read();
    QList<int> rows;
    rows.reserve(ids.size());
    for (const PersistentId& id : ids) {
        const int row = m_rows.rowOf(id);
        if (row >= 0)
            rows.append(row);
    }
    std::sort(rows.begin(), rows.end());
    const int lastColumn = std::max(0, model->columnCount() - 1);
    QItemSelection selection;
    for (qsizetype i = 0; i < rows.size();) {
        qsizetype j = i;
        // Sorted neighbouring or equal rows merge into one range: rows 2, 3, 4, 7 give the ranges
        // 2–4 and 7–7.
        while (j + 1 < rows.size() && rows[j + 1] <= rows[j] + 1)
            ++j;
        selection.append(QItemSelectionRange(model->index(rows[i], 0), model->index(rows[j], lastColumn)));
        i = j + 1;
    }
    m_applying = true;
    m_view->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    m_applying = false;
}

void SelectionBinding::addIds(const QItemSelection& selection, QSet<PersistentId>& into, bool remove) const
{
    for (const QItemSelectionRange& range : selection) {
        for (int row = range.top(); row <= range.bottom(); ++row) {
            if (remove)
                into.remove(m_rows.idAt(row));
            else
                into.insert(m_rows.idAt(row));
        }
    }
}

void SelectionBinding::viewSelectionChanged(const QItemSelection& selected, const QItemSelection& deselected)
{
    if (m_applying)
        return;
    QSet<PersistentId> next;
    // A clearing command makes the set exactly the view's selection and drops ids without a row.
    // Other commands apply the change to the current set and keep those ids.
    if (m_lastCommand.testFlag(QItemSelectionModel::Clear)) {
        addIds(m_view->selectionModel()->selection(), next, false);
    } else {
        next = m_read();
        addIds(deselected, next, true);
        addIds(selected, next, false);
    }
    m_writing = true;
    m_write(next);
    m_writing = false;
}
