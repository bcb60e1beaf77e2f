#include "Views/ContentView.h"

#include "Models/AppState.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {

// Stands in for a screen that is not built yet.
class PendingScreen : public QWidget
{
public:
    explicit PendingScreen(const QString& name)
    {
        auto* layout = new QVBoxLayout(this);
        auto* label = new QLabel(name);
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignCenter);
        label->setForegroundRole(QPalette::PlaceholderText);
        layout->addWidget(label);
    }
};

} // namespace

ContentView::ContentView(ArtDealer* artDealer, AppState* appState, Librarian* librarian, Discjockey* dj,
                         QWidget* parent)
    : QWidget(parent), m_appState(appState)
{
    Q_UNUSED(artDealer);
    Q_UNUSED(librarian);
    Q_UNUSED(dj);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (LibraryViews section : LibraryViewsInfo::allCases()) {
        QWidget* screen = new PendingScreen(LibraryViewsInfo::rawValue(section));
        screen->setObjectName(LibraryViewsInfo::id(section));
        screen->hide();
        layout->addWidget(screen, 1);
        m_screens.append(screen);
    }
    connect(m_appState, &AppState::searchTextChanged, this, &ContentView::showScreens);
    showScreens();
}

void ContentView::setSelectedSection(const std::optional<SectionId>& section)
{
    if (section == m_selectedSection)
        return;
    m_selectedSection = section;
    showScreens();
}

QList<LibraryViews> ContentView::screensFor(const std::optional<SectionId>& section, const QString& searchText)
{
    QList<LibraryViews> shown;
    for (LibraryViews gallery : {LibraryViews::genres, LibraryViews::artists, LibraryViews::albums})
        if (section == LibraryViewsInfo::id(gallery))
            shown.append(gallery);
    if (section == LibraryViewsInfo::id(LibraryViews::tracks) || !searchText.isEmpty())
        shown.append(LibraryViews::tracks);
    return shown;
}

QWidget* ContentView::screen(LibraryViews section) const
{
    return m_screens.value(LibraryViewsInfo::allCases().indexOf(section));
}

QList<LibraryViews> ContentView::shownScreens() const
{
    QList<LibraryViews> shown;
    for (LibraryViews section : LibraryViewsInfo::allCases())
        if (!screen(section)->isHidden())
            shown.append(section);
    return shown;
}

void ContentView::showScreens()
{
    const QList<LibraryViews> shown = screensFor(m_selectedSection, m_appState->searchText());
    for (LibraryViews section : LibraryViewsInfo::allCases())
        screen(section)->setVisible(shown.contains(section));
}
