/*
 * Shows the sidebar's library sections as a single-selection list under a bold header, and reports
 * the user's choice as a section id. Each row keeps its id and symbol name in custom item data
 * roles. applySymbols turns the symbol name into an icon with its own tint for the selected state.
 * Selection changes made by the user go out through sectionChosen. setSelectedSection changes the
 * selection without emitting, behind a signal blocker.
 */
#include "Views/Sidebar/LibrarySectionView.h"

#include "Lib/Symbols.h"

#include <QEvent>
#include <QLabel>
#include <QListWidget>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {
// SectionIdRole holds the id string compared in setSelectedSection and returned by
// selectedSection; SymbolRole holds the symbol name read by applySymbols.
constexpr int SectionIdRole = Qt::UserRole;
constexpr int SymbolRole = Qt::UserRole + 1;
constexpr int RowHeight = 28;
constexpr int IconSize = 16;
} // namespace

LibrarySectionView::LibrarySectionView(QWidget* parent) : QWidget(parent), m_list(new QListWidget)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QLabel(tr("Library"));
    header->setObjectName(QStringLiteral("sectionHeader"));
    header->setTextFormat(Qt::PlainText);
    QFont headline = header->font();
    headline.setBold(true);
    header->setFont(headline);
    header->setForegroundRole(QPalette::PlaceholderText);
    header->setContentsMargins(14, 5, 0, 10);
    layout->addWidget(header);

    m_list->setObjectName(QStringLiteral("libraryList"));
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setIconSize(QSize(IconSize, IconSize));
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The list never takes keyboard focus, and together with "outline: 0" this means no focus
    // rectangle is drawn.
    m_list->setFocusPolicy(Qt::NoFocus);
    m_list->setStyleSheet(QStringLiteral(
        "QListWidget { background: transparent; outline: 0; }"
        "QListWidget::item { padding-left: 8px; margin: 0 8px; border-radius: 6px; }"
        "QListWidget::item:selected { background: palette(highlight); color: palette(highlighted-text); }"
        "QListWidget::item:hover:!selected { background: palette(midlight); }"));
    for (LibraryViews section : LibraryViewsInfo::allCases()) {
        auto* item = new QListWidgetItem(LibraryViewsInfo::rawValue(section), m_list);
        item->setData(SectionIdRole, LibraryViewsInfo::id(section));
        item->setData(SymbolRole, LibraryViewsInfo::icon(section));
        // A width of 0 leaves the width to the list; each row is RowHeight tall, which the fixed
        // height below depends on.
        item->setSizeHint(QSize(0, RowHeight));
    }
    applySymbols();
    // With both scroll bars off, the list must be tall enough for every row; for example, 4
    // sections give 28 * 4 + 4 = 116 px.
    m_list->setFixedHeight(RowHeight * m_list->count() + 4);
    layout->addWidget(m_list);
    layout->addStretch(1);

    // The lambda reads the selection after it has changed, so clearing the selection emits
    // nullopt.
    connect(m_list, &QListWidget::itemSelectionChanged, this, [this] { emit sectionChosen(selectedSection()); });
}

void LibrarySectionView::applySymbols()
{
    // Unselected icons use the Highlight colour and selected ones HighlightedText, which stands
    // out against the highlight background the stylesheet gives selected rows.
    const QColor tint = palette().color(QPalette::Highlight);
    const QColor selectedTint = palette().color(QPalette::HighlightedText);
    for (int row = 0; row < m_list->count(); ++row) {
        QListWidgetItem* item = m_list->item(row);
        const QString symbol = item->data(SymbolRole).toString();
        QIcon icon = Symbols::icon(symbol, tint, IconSize);
        const QIcon selected = Symbols::icon(symbol, selectedTint, IconSize);
        // Pictures for the selected state are added at ratios 1 and 2, so the selected tint is
        // ready for both normal and double-density screens.
        for (const qreal dpr : {1.0, 2.0})
            icon.addPixmap(selected.pixmap(QSize(IconSize, IconSize), dpr), QIcon::Selected);
        item->setIcon(icon);
    }
}

void LibrarySectionView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        applySymbols();
}

void LibrarySectionView::setSelectedSection(const std::optional<SectionId>& section)
{
    // The blocker suppresses itemSelectionChanged until the function returns, so sectionChosen is
    // not emitted for changes made here.
    const QSignalBlocker blocker(m_list);
    m_list->clearSelection();
    for (int row = 0; row < m_list->count(); ++row) {
        QListWidgetItem* item = m_list->item(row);
        // With nullopt, or an id that matches no row, nothing ends up selected.
        if (section && item->data(SectionIdRole).toString() == *section) {
            item->setSelected(true);
            m_list->setCurrentItem(item, QItemSelectionModel::Select);
        }
    }
    m_list->viewport()->update();
}

std::optional<SectionId> LibrarySectionView::selectedSection() const
{
    const QList<QListWidgetItem*> selected = m_list->selectedItems();
    if (selected.isEmpty())
        return std::nullopt;
    // Single selection leaves at most one selected item, so the first one is the answer.
    return selected.first()->data(SectionIdRole).toString();
}
