/*
 * Builds the main window, with menus, a toolbar holding the title, subtitle and search field, and
 * a one-pixel splitter between the sidebar and the content view, and keeps it in step with shared
 * state. The search field and AppState's search text mirror each other, and every change of that
 * text selects the tracks section, which MainView passes to both the sidebar and the content. The
 * subtitle follows the filter flag and the librarian's loaded and total counts. The window's width
 * is governed by a full album gallery row. At the first showing, a WindowPlacement computes the
 * geometry and corrects it as the frame becomes known.
 */
#include "Views/MainView.h"

#include "Components/Gallery/GalleryView.h"
#include "Lib/Symbols.h"
#include "Models/AppState.h"
#include "Platform/WindowFrameChanges.h"
#include "Platform/X11Window.h"
#include "Services/Librarian.h"
#include "Views/Content/AlbumsView.h"
#include "Views/ContentView.h"
#include "Views/QuitAction.h"
#include "Views/SidebarView.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPainter>
#include <QScreen>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>

namespace {

// A one-pixel split line in the palette's mid colour.
class LineSplitterHandle : public QSplitterHandle
{
public:
    using QSplitterHandle::QSplitterHandle;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), palette().color(QPalette::Mid));
    }
};

class LineSplitter : public QSplitter
{
public:
    using QSplitter::QSplitter;

protected:
    // Every handle this splitter makes is the one-pixel line handle.
    QSplitterHandle* createHandle() override { return new LineSplitterHandle(orientation(), this); }
};

} // namespace

MainView::MainView(ArtDealer* artDealer, AppState* appState, Library* library, Librarian* librarian,
                   Discjockey* dj, std::optional<SectionId> selectedSection, QWidget* parent)
    : QMainWindow(parent), m_appState(appState), m_library(library), m_librarian(librarian),
      m_selectedSection(std::move(selectedSection))
{
    setWindowTitle(tr("Tracks"));
    setUnifiedTitleAndToolBarOnMac(true);
    // No context menu that could hide the toolbar or switch it to text labels.
    setContextMenuPolicy(Qt::PreventContextMenu);

    buildMenus();
    buildToolbar();

    m_sidebar = new SidebarView(artDealer, librarian, dj);
    m_sidebar->setMinimumWidth(SidebarMinWidth);
    m_sidebar->setMaximumWidth(SidebarMaxWidth);
    m_content = new ContentView(artDealer, appState, librarian, dj);

    // A style sheet here would reach every widget below and override their own palettes (the
    // player card's light foreground among them), so the split line is painted by its handle.
    m_split = new LineSplitter(Qt::Horizontal);
    m_split->setObjectName(QStringLiteral("mainSplit"));
    m_split->setChildrenCollapsible(false);
    m_split->setHandleWidth(1);
    m_split->addWidget(m_sidebar);
    m_split->addWidget(m_content);
    m_split->setStretchFactor(0, 0);
    m_split->setStretchFactor(1, 1);
    // The wanted size is bounded to the screen's free area. With a 1400-pixel full row on a
    // 1280-pixel-wide area, the window opens 1280 wide.
    const QRect available = screen()->availableGeometry();
    resize(wantedSize().boundedTo(available.size()));
    applyScreenLimits();
    // Runs after the resize, so width() is the bounded width. The sidebar starts at its least
    // width and the content takes the rest.
    m_split->setSizes({SidebarMinWidth, width() - SidebarMinWidth});
    setCentralWidget(m_split);

    // Both children get the starting section directly; later changes pass through
    // setSelectedSection.
    m_sidebar->setSelectedSection(m_selectedSection);
    m_content->setSelectedSection(m_selectedSection);
    connect(m_sidebar, &SidebarView::sectionChosen, this, &MainView::setSelectedSection);

    connect(m_appState, &AppState::searchTextChanged, this, &MainView::searchTextChanged);
    connect(m_appState, &AppState::isFilteredChanged, this, &MainView::updateSubtitle);
    connect(m_librarian, &Librarian::tracksChanged, this, &MainView::updateSubtitle);
    connect(m_librarian, &Librarian::totalTracksChanged, this, &MainView::updateSubtitle);
    // Run once so the subtitle colour and text are right before any signal arrives.
    applyStyle();
    updateSubtitle();
}

MainView::~MainView() = default;

int MainView::fullRowWidth() const
{
    // The cast relies on ContentView building an AlbumsView for the albums section.
    const auto* albums = qobject_cast<AlbumsView*>(m_content->screen(LibraryViews::albums));
    // Sidebar, one-pixel handle and one gallery row, for example 280 + 1 + the gallery's row
    // width.
    return SidebarMinWidth + m_split->handleWidth() + albums->gallery()->fullRowWidth();
}

void MainView::applyScreenLimits()
{
    const int rowWidth = fullRowWidth();
    const QMargins frame = m_placement ? m_placement->frame() : QMargins();
    // Room means the full row plus the frame's left and right borders fits the available width.
    // Before the first showing, the frame counts as empty.
    const bool room = rowWidth + frame.left() + frame.right() <= screen()->availableGeometry().width();
    // With room, the content keeps at least a gallery row's width; without it, the minimum is
    // dropped so the window can shrink to fit the screen.
    m_content->setMinimumWidth(room ? rowWidth - SidebarMinWidth - m_split->handleWidth() : 0);
}

QSize MainView::wantedSize() const
{
    return QSize(fullRowWidth(), DefaultHeight);
}

QMargins MainView::expectedFrame() const
{
    // Where no window manager runs, no frame comes; where one does, a title bar and borders as
    // the style draws them are about what it draws.
    if (!X11Window::hasWindowManager())
        return {};
    // The style's subwindow border and title bar heights serve as an estimate of the window
    // manager's frame.
    const int border = style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, this);
    const int title = style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this);
    return QMargins(border, title, border, border);
}

void MainView::place(const QRect& geometry)
{
    // The limits are refreshed first, so the minimum width already suits the current screen and
    // frame when the geometry is set.
    applyScreenLimits();
    setGeometry(geometry);
}

void MainView::setVisible(bool visible)
{
    // Only the first showing places the window; later calls go straight to the base.
    if (visible && !m_placement) {
        // Some platforms know the frame before the window is mapped; under X11 the window
        // manager tells it when asked, or else once it has framed the window.
        create();
        connect(new WindowFrameChanges(this), &WindowFrameChanges::changed, this, &MainView::updatePlacement);
        QMargins frame = windowHandle()->frameMargins();
        // A null frame means the platform does not know it yet, so the window manager is asked.
        if (frame.isNull())
            frame = X11Window::requestFrame(this);
        // The placement gets the wanted size and the estimated frame. first() turns the frame
        // known now into the opening geometry.
        m_placement.emplace(wantedSize(), expectedFrame());
        place(m_placement->first(frame, screen()->availableGeometry()));
    }
    // The base call comes last, so the window is mapped at the placed geometry.
    QMainWindow::setVisible(visible);
}

bool MainView::event(QEvent* event)
{
    // The base handles the event first, so geometry() already holds the new values when
    // updatePlacement reads it.
    const bool handled = QMainWindow::event(event);
    const QEvent::Type type = event->type();
    if (type == QEvent::Show || type == QEvent::Move || type == QEvent::Resize)
        updatePlacement();
    return handled;
}

void MainView::updatePlacement()
{
    if (!m_placement || !isVisible())
        return;
    const std::optional<QRect> geometry =
        m_placement->update(this->geometry(), windowHandle()->frameMargins(), screen()->availableGeometry());
    // When the placement yields no geometry, the window stays as it is.
    if (geometry)
        place(*geometry);
}

void MainView::buildMenus()
{
    QMenu* file = menuBar()->addMenu(tr("&File"));
    QAction* settings = file->addAction(tr("Settings…"));
    settings->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    // The preferences role lets platforms that have an application menu move this entry there.
    settings->setMenuRole(QAction::PreferencesRole);
    connect(settings, &QAction::triggered, this, &MainView::settingsRequested);
    file->addSeparator();
    m_quit = new QuitAction(this);
    file->addAction(m_quit);
    connect(m_quit, &QAction::triggered, qApp, &QApplication::closeAllWindows);
}

void MainView::buildToolbar()
{
    QToolBar* bar = addToolBar(tr("Toolbar"));
    bar->setObjectName(QStringLiteral("mainToolbar"));
    bar->setMovable(false);
    bar->setFloatable(false);
    bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // Hiding the toggle action keeps the toolbar from being switched off through menus.
    bar->toggleViewAction()->setVisible(false);

    // Title and subtitle in the toolbar, as a title bar with a subtitle would show them.
    auto* titles = new QWidget;
    auto* titleLayout = new QVBoxLayout(titles);
    titleLayout->setContentsMargins(12, 4, 12, 4);
    titleLayout->setSpacing(0);
    m_titleLabel = new QLabel(tr("Tracks"));
    m_titleLabel->setTextFormat(Qt::PlainText);
    QFont titleFont = m_titleLabel->font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.1);
    m_titleLabel->setFont(titleFont);
    m_subtitleLabel = new QLabel;
    m_subtitleLabel->setObjectName(QStringLiteral("subtitle"));
    m_subtitleLabel->setTextFormat(Qt::PlainText);
    QFont subFont = m_subtitleLabel->font();
    subFont.setPointSizeF(subFont.pointSizeF() * 0.9);
    m_subtitleLabel->setFont(subFont);
    titleLayout->addWidget(m_titleLabel);
    titleLayout->addWidget(m_subtitleLabel);
    bar->addWidget(titles);

    auto* spacer = new QWidget;
    // The expanding spacer pushes the search field to the right end.
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    bar->addWidget(spacer);

    m_search = new QLineEdit;
    m_search->setObjectName(QStringLiteral("search"));
    m_search->setPlaceholderText(tr("Search"));
    m_search->setClearButtonEnabled(true);
    m_search->setFixedWidth(240);
    m_search->addAction(Symbols::icon(QStringLiteral("text.magnifyingglass"), palette().color(QPalette::PlaceholderText)),
                        QLineEdit::LeadingPosition);
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) {
        // Each edit goes into AppState. Its change signal comes back through searchTextChanged,
        // which then leaves the field alone because the texts already match.
        m_appState->setSearchText(text);
    });
    bar->addWidget(m_search);
    auto* end = new QWidget;
    end->setFixedWidth(8);
    bar->addWidget(end);
}

void MainView::applyStyle()
{
    QPalette sub = m_subtitleLabel->palette();
    // The subtitle uses the placeholder colour; changeEvent reapplies it when the palette changes.
    sub.setColor(QPalette::WindowText, palette().color(QPalette::PlaceholderText));
    m_subtitleLabel->setPalette(sub);
}

void MainView::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    // The label check skips palette changes that arrive before the toolbar is built.
    if (event->type() == QEvent::PaletteChange && m_subtitleLabel)
        applyStyle();
}

void MainView::setSelectedSection(const std::optional<SectionId>& section)
{
    // An unchanged section does nothing and emits no signal.
    if (section == m_selectedSection)
        return;
    m_selectedSection = section;
    m_sidebar->setSelectedSection(section);
    m_content->setSelectedSection(section);
    emit selectedSectionChanged();
}

QString MainView::subtitle(bool isFiltered, qint64 loadedTracks, qint64 totalTracks)
{
    // The count shows as "120 of 5000" when filtered with 120 of 5000 loaded. It shows as "5000"
    // when not filtered, or when all tracks are loaded despite a filter.
    const QString prefix = isFiltered && loadedTracks < totalTracks
        ? QString::number(loadedTracks) + QStringLiteral(" of ")
        : QString();
    return prefix + QString::number(totalTracks);
}

QString MainView::subtitleText() const
{
    return m_subtitleLabel->text();
}

void MainView::updateSubtitle()
{
    m_subtitleLabel->setText(
        subtitle(m_appState->isFiltered(), m_librarian->tracks().size(), m_librarian->totalTracks()));
}

void MainView::searchTextChanged()
{
    // Setting the text only when it differs keeps the field's cursor in place for edits it made
    // itself. The blocker stops textChanged from writing the same text back to AppState.
    if (m_search->text() != m_appState->searchText()) {
        const QSignalBlocker blocker(m_search);
        m_search->setText(m_appState->searchText());
    }
    // Every change of the search text, clearing it included, brings the tracks screen forward.
    setSelectedSection(LibraryViewsInfo::id(LibraryViews::tracks));
}

void MainView::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // Only the first showing connects screenChanged, so the limits follow the window to another
    // screen, and emits firstShown.
    if (!m_wasShown) {
        m_wasShown = true;
        connect(windowHandle(), &QWindow::screenChanged, this, &MainView::applyScreenLimits);
        emit firstShown();
    }
}
