#pragma once

#include "Views/Content/Tracks/ColumnBrowser/ColumnFilterItem.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>

// The rows of a filter column: its items in their order, without the items whose names are blank.
// Row lookups by id go through a hash built on first use after each change of the items.
class FilterColumnModel : public QAbstractListModel
{
    Q_OBJECT

public:
    explicit FilterColumnModel(QObject* parent = nullptr);

    // A name that is empty once tabs and Unicode space separators are trimmed from both ends.
    // Line breaks are not blanks.
    static bool isBlank(const QString& name);

    // Replaces the items; resets the rows unless the shown ids and names stay the same.
    void setItems(QList<ColumnFilterItem> items);
    // All items, the blank ones included.
    qsizetype itemCount() const { return m_itemCount; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    const ColumnFilterItem& itemAt(int row) const { return m_rows.at(row); }
    // The row of the item with that id, or -1 (also for a blank item).
    int rowOf(const PersistentId& id) const;

private:
    QList<ColumnFilterItem> m_rows;
    qsizetype m_itemCount = 0;
    mutable QHash<PersistentId, int> m_index;
    mutable bool m_indexValid = false;
};
