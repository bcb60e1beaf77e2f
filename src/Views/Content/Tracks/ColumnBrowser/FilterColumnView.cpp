/*
 * Builds one column of the column browser: a header above a list view over a FilterColumnModel.
 * The list selection is tied to an outside id set through a SelectionBinding, which maps between
 * ids and rows with the model's rowOf and itemAt. FilterList passes each selection command to that
 * binding. Callers push new items through setFilterItems and report changes of the bound set
 * through selectedFiltersChanged. Both then refresh the header's counts, read from the bound set
 * and from the model's full item count.
 */
#include "Views/Content/Tracks/ColumnBrowser/FilterColumnView.h"

#include "Views/Content/Tracks/ColumnBrowser/FilterColumnHeaderView.h"
#include "Views/Content/Tracks/ColumnBrowser/FilterColumnModel.h"

#include <QApplication>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace {

constexpr int TextInset = 6;

// Rows one line high with 2.5 points above and below.
class RowDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        // The height is the font's line height plus 5, whatever the base hint gives: a 16-pixel
        // line makes 21-pixel rows.
        size.setHeight(option.fontMetrics.height() + 5);
        return size;
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem opt = option;
        // Dropping the focus state keeps the focused row from drawing a focus frame.
        opt.state &= ~QStyle::State_HasFocus;
        // The row's background spans the row; its text starts a little in.
        const QWidget* widget = option.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, widget);
        opt.rect.adjust(TextInset, 0, 0, 0);
        QStyledItemDelegate::paint(painter, opt, index);
    }
};

// Tells the binding whether the user's action replaces the selection or edits it.
class FilterList : public QListView
{
public:
    using QListView::QListView;
    SelectionBinding* binding = nullptr;

protected:
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event) const override
    {
        const QItemSelectionModel::SelectionFlags command = QListView::selectionCommand(index, event);
        // The command is recorded before the view applies it, so the binding has it when
        // selectionChanged arrives.
        if (binding)
            binding->noteCommand(command);
        return command;
    }
};

} // namespace

FilterColumnView::FilterColumnView(const QString& title, SelectionBinding::Read selectedFilters,
                                   SelectionBinding::Write setSelectedFilters, QWidget* parent)
    : QWidget(parent), m_title(title), m_read(selectedFilters)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The clear button writes an empty set, dropping every selected id, including ids no longer
    // among the items.
    m_header = new FilterColumnHeaderView(title, [setSelectedFilters] { setSelectedFilters({}); }, this);
    layout->addWidget(m_header);

    auto* list = new FilterList(this);
    m_list = list;
    m_model = new FilterColumnModel(this);
    m_list->setModel(m_model);
    m_list->setItemDelegate(new RowDelegate(m_list));
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setUniformItemSizes(true);
    m_list->setTextElideMode(Qt::ElideRight);
    m_list->setWordWrap(false);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setMinimumWidth(0);
    layout->addWidget(m_list, 1);

    // Created after setModel, since the binding connects to the model and its selection model as
    // it is constructed.
    m_selection = new SelectionBinding(
        m_list,
        {[this](const PersistentId& id) { return m_model->rowOf(id); },
         [this](int row) { return m_model->itemAt(row).id; }},
        std::move(selectedFilters), std::move(setSelectedFilters));
    // Set through the concrete FilterList pointer, because m_list is held only as a QListView.
    list->binding = m_selection;
    updateHeader();
}

void FilterColumnView::setFilterItems(QList<ColumnFilterItem> items)
{
    m_model->setItems(std::move(items));
    updateHeader();
}

void FilterColumnView::selectedFiltersChanged()
{
    m_selection->boundSetChanged();
    updateHeader();
}

void FilterColumnView::updateHeader()
{
    // The selected count comes from the bound set, so ids without a row still count. The total
    // includes blank items.
    m_header->setCounts(m_read().size(), m_model->itemCount());
}
