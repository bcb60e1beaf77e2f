#pragma once

#include "Models/PersistentId.h"
#include "Views/Content/Tracks/ColumnBrowser/ColumnFilterItem.h"
#include "Views/Content/Tracks/SelectionBinding.h"

#include <QList>
#include <QListView>
#include <QSet>
#include <QWidget>

class FilterColumnHeaderView;
class FilterColumnModel;

// One column of the column browser: a header with the counts and the clear button over a list of
// the items with multiple selection. The selection is bound to a set of ids held elsewhere (an
// AppState selection); ids that the items no longer contain stay selected and counted.
class FilterColumnView : public QWidget
{
    Q_OBJECT

public:
    FilterColumnView(const QString& title, SelectionBinding::Read selectedFilters,
                     SelectionBinding::Write setSelectedFilters, QWidget* parent = nullptr);

    void setFilterItems(QList<ColumnFilterItem> items);
    // The bound set changed (by this column or elsewhere).
    void selectedFiltersChanged();

    QString title() const { return m_title; }
    FilterColumnHeaderView* header() const { return m_header; }
    QListView* list() const { return m_list; }
    FilterColumnModel* model() const { return m_model; }

private:
    void updateHeader();

    QString m_title;
    SelectionBinding::Read m_read;
    FilterColumnHeaderView* m_header;
    QListView* m_list;
    FilterColumnModel* m_model;
    SelectionBinding* m_selection;
};
