/*
 * Keeps the rows of one filter column. setItems drops items whose names are blank, then either
 * swaps in the new rows without a reset, when the shown ids and names match, or resets the model.
 * rowOf answers from an id-to-row hash built lazily; each reset marks it stale.
 */
#include "Views/Content/Tracks/ColumnBrowser/FilterColumnModel.h"

FilterColumnModel::FilterColumnModel(QObject* parent) : QAbstractListModel(parent) {}

bool FilterColumnModel::isBlank(const QString& name)
{
    // Every character must be a tab or a Unicode space separator, so an empty name counts as
    // blank.
    for (const QChar c : name) {
        if (c != QLatin1Char('\t') && c.category() != QChar::Separator_Space)
            return false;
    }
    return true;
}

void FilterColumnModel::setItems(QList<ColumnFilterItem> items)
{
    m_itemCount = items.size();
    QList<ColumnFilterItem> rows;
    // A first pass checks for any blank name, so the common case moves the list without filtering
    // it.
    bool anyBlank = false;
    for (const ColumnFilterItem& item : items) {
        if (isBlank(item.name)) {
            anyBlank = true;
            break;
        }
    }
    if (anyBlank) {
        rows.reserve(items.size());
        for (ColumnFilterItem& item : items)
            if (!isBlank(item.name))
                rows.append(std::move(item));
    } else {
        rows = std::move(items);
    }

    // With the same ids and names in the same order, the view keeps its rows and selection and the
    // hash stays valid. The new items still replace the stored ones, without a reset.
    if (rows.size() == m_rows.size()) {
        bool same = true;
        for (qsizetype i = 0; same && i < rows.size(); ++i)
            same = rows[i].id == m_rows[i].id && rows[i].name == m_rows[i].name;
        if (same) {
            m_rows = std::move(rows);
            return;
        }
    }
    beginResetModel();
    m_rows = std::move(rows);
    m_index.clear();
    m_indexValid = false;
    endResetModel();
}

int FilterColumnModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant FilterColumnModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    if (role == Qt::DisplayRole)
        return m_rows.at(index.row()).name;
    return {};
}

Qt::ItemFlags FilterColumnModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

int FilterColumnModel::rowOf(const PersistentId& id) const
{
    if (!m_indexValid) {
        m_index.clear();
        m_index.reserve(m_rows.size());
        // Built from the last row back, so for a duplicated id the lowest row is inserted last and
        // wins.
        for (qsizetype i = m_rows.size() - 1; i >= 0; --i)
            m_index.insert(m_rows[i].id, int(i));
        m_indexValid = true;
    }
    return m_index.value(id, -1);
}
