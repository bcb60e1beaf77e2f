#pragma once

#include <QWidget>

class AppState;
class ColumnBrowserView;
class Discjockey;
class Librarian;
class LoadingSpinnerView;
class QLabel;
class QSplitter;
class TracksTableView;

// The tracks screen: a search header while a search text is set, and below it a vertical split of
// the column browser over the track table. While the librarian loads the track list, the table
// is drawn at half opacity under a spinner and stays usable.
class TracksView : public QWidget
{
    Q_OBJECT

public:
    TracksView(AppState* appState, Librarian* librarian, Discjockey* dj, QWidget* parent = nullptr);

    // "Search results for "%@"" filled with the search text.
    static QString searchHeaderText(const QString& searchText);

    bool isSearchHeaderShown() const;
    QString searchHeaderTextShown() const;
    // The opacity the table is drawn at: 0.5 while loading, else 1.
    double tableOpacity() const { return m_tableOpacity; }
    // The spinner over the table; null while nothing loads.
    LoadingSpinnerView* spinner() const { return m_spinner; }

    ColumnBrowserView* columnBrowser() const { return m_browser; }
    TracksTableView* table() const { return m_table; }
    QSplitter* splitter() const { return m_splitter; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void showSearchHeader();
    void showLoading();
    void placeOverlay();

    AppState* m_appState;
    Librarian* m_librarian;
    QWidget* m_searchHeader = nullptr;
    QLabel* m_searchIcon = nullptr;
    QLabel* m_searchText = nullptr;
    QSplitter* m_splitter = nullptr;
    ColumnBrowserView* m_browser = nullptr;
    QWidget* m_tablePane = nullptr;
    TracksTableView* m_table = nullptr;
    QWidget* m_dimmer = nullptr;
    LoadingSpinnerView* m_spinner = nullptr;
    double m_tableOpacity = 1.0;
};
