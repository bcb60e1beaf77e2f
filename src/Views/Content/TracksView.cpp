/*
 * Builds the tracks screen and keeps two parts of it in step with shared state: the search header
 * follows AppState's search text, and a dimming layer plus a spinner over the table pane follow
 * the librarian's loading flag. The constructor wires both signals and then runs each handler
 * once, so the screen starts in the right state. placeOverlay lays the dimmer and spinner over the
 * table pane. It runs on each loading change, on each resize of the pane (through the event
 * filter) and on palette changes, because the dimmer's colour is taken from the window palette.
 */
#include "Views/Content/TracksView.h"

#include "Lib/Symbols.h"
#include "Models/AppState.h"
#include "Services/Librarian.h"
#include "Views/Content/Tracks/ColumnBrowser/ColumnBrowserView.h"
#include "Views/Content/Tracks/LoadingSpinnerView.h"
#include "Views/Content/Tracks/LocalizedText.h"
#include "Views/Content/Tracks/TracksTableView.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QSplitter>
#include <QVBoxLayout>

TracksView::TracksView(AppState* appState, Librarian* librarian, Discjockey* dj, QWidget* parent)
    : QWidget(parent), m_appState(appState), m_librarian(librarian)
{
    // The outer row holds a one-pixel strip at the left and the content widget, which takes all
    // remaining width through its stretch of 1.
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto* strip = new QWidget(this);
    strip->setFixedWidth(1);
    row->addWidget(strip);

    auto* content = new QWidget(this);
    row->addWidget(content, 1);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_searchHeader = new QWidget(content);
    m_searchHeader->setObjectName(QStringLiteral("searchHeader"));
    auto* header = new QHBoxLayout(m_searchHeader);
    header->setContentsMargins(12, 10, 12, 10);
    header->setSpacing(6);
    m_searchIcon = new QLabel(m_searchHeader);
    Symbols::apply(m_searchIcon, QStringLiteral("text.magnifyingglass"), 16, palette().color(QPalette::WindowText));
    header->addWidget(m_searchIcon);
    m_searchText = new QLabel(m_searchHeader);
    m_searchText->setTextFormat(Qt::PlainText);
    // An ignored horizontal size policy lets the label shrink below its text's width, so a long
    // search text does not widen the screen.
    m_searchText->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    header->addWidget(m_searchText, 1);
    column->addWidget(m_searchHeader);

    m_splitter = new QSplitter(Qt::Vertical, content);
    // Neither the browser nor the table pane can be dragged down to zero height.
    m_splitter->setChildrenCollapsible(false);
    m_browser = new ColumnBrowserView(appState, librarian, m_splitter);
    m_tablePane = new QWidget(m_splitter);
    auto* pane = new QVBoxLayout(m_tablePane);
    pane->setContentsMargins(0, 0, 0, 0);
    m_table = new TracksTableView(appState, dj, librarian, m_tablePane);
    pane->addWidget(m_table);
    m_splitter->addWidget(m_browser);
    m_splitter->addWidget(m_tablePane);
    // Extra height is shared 2 to 3 between the browser and the table pane.
    m_splitter->setStretchFactor(0, 2);
    m_splitter->setStretchFactor(1, 3);
    column->addWidget(m_splitter, 1);

    // Half the table's opacity: the window's background laid over it at half strength. Clicks
    // pass through to the table.
    m_dimmer = new QWidget(m_tablePane);
    m_dimmer->setObjectName(QStringLiteral("loadingDimmer"));
    m_dimmer->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_dimmer->setAutoFillBackground(true);
    // The pane's resize events reach eventFilter, which keeps the overlay covering the pane.
    m_tablePane->installEventFilter(this);

    connect(appState, &AppState::searchTextChanged, this, &TracksView::showSearchHeader);
    connect(librarian, &Librarian::tracksLoadingChanged, this, &TracksView::showLoading);
    // Run once so the header and the loading state match AppState and the librarian from the
    // start.
    showSearchHeader();
    showLoading();
}

QString TracksView::searchHeaderText(const QString& searchText)
{
    return LocalizedText::formatted("Search results for \"%@\"", {searchText});
}

bool TracksView::isSearchHeaderShown() const
{
    return m_searchHeader->isVisibleTo(this);
}

QString TracksView::searchHeaderTextShown() const
{
    return m_searchText->text();
}

void TracksView::showSearchHeader()
{
    const QString& text = m_appState->searchText();
    // An empty search text gives an empty label and a hidden header.
    m_searchText->setText(text.isEmpty() ? QString() : searchHeaderText(text));
    m_searchHeader->setVisible(!text.isEmpty());
}

void TracksView::showLoading()
{
    const bool loading = m_librarian->tracksLoading();
    m_tableOpacity = loading ? 0.5 : 1.0;
    // The spinner exists only while loading: it is made on the change to loading and deleted on
    // the change back. A repeated signal with the same state leaves it as it is.
    if (loading && !m_spinner) {
        m_spinner = new LoadingSpinnerView(m_tablePane);
        m_spinner->setObjectName(QStringLiteral("loadingSpinner"));
    } else if (!loading && m_spinner) {
        delete m_spinner;
        m_spinner = nullptr;
    }
    m_dimmer->setVisible(loading);
    placeOverlay();
    // A child made after its parent is shown stays hidden until shown explicitly.
    if (m_spinner)
        m_spinner->show();
}

void TracksView::placeOverlay()
{
    QPalette dim = m_dimmer->palette();
    QColor background = palette().color(QPalette::Window);
    // The alpha is 1 minus the opacity: 0.5 while loading gives the background at half strength;
    // 1.0 gives full transparency, though the dimmer is hidden then.
    background.setAlphaF(float(1.0 - m_tableOpacity));
    dim.setColor(QPalette::Window, background);
    m_dimmer->setPalette(dim);
    m_dimmer->setGeometry(m_tablePane->rect());
    m_dimmer->raise();
    if (m_spinner) {
        const QSize size = m_spinner->sizeHint();
        // Centres the spinner. For a 400×300 pane, center() is (199,149), so a 32×32 spinner
        // starts at (183,133).
        m_spinner->setGeometry(QRect(m_tablePane->rect().center() - QPoint(size.width() / 2, size.height() / 2),
                                     size));
        m_spinner->raise();
    }
}

void TracksView::changeEvent(QEvent* event)
{
    // The symbol and the dimming are drawn in the palette's colours.
    if (event->type() == QEvent::PaletteChange && m_searchIcon && m_dimmer) {
        Symbols::apply(m_searchIcon, QStringLiteral("text.magnifyingglass"), 16,
                       palette().color(QPalette::WindowText));
        placeOverlay();
    }
    QWidget::changeEvent(event);
}

bool TracksView::eventFilter(QObject* watched, QEvent* event)
{
    if (m_dimmer && watched == m_tablePane && event->type() == QEvent::Resize)
        placeOverlay();
    // Returns the base result, so the pane still handles its own resize.
    return QWidget::eventFilter(watched, event);
}
