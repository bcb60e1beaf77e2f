#pragma once

#include "Constants.h"
#include "Views/WindowPlacement.h"

#include <QMainWindow>

#include <optional>

class AppState;
class ArtDealer;
class ContentView;
class Discjockey;
class Librarian;
class Library;
class QLabel;
class QLineEdit;
class QuitAction;
class QSplitter;
class SidebarView;

// The main window: the sidebar and the detail area side by side, the search field in the
// toolbar, the title "Tracks" and the track count as subtitle. Holds the selected section.
class MainView : public QMainWindow
{
    Q_OBJECT

public:
    MainView(ArtDealer* artDealer, AppState* appState, Library* library, Librarian* librarian, Discjockey* dj,
             std::optional<SectionId> selectedSection = LibraryViewsInfo::id(LibraryViews::tracks),
             QWidget* parent = nullptr);
    ~MainView() override;

    const std::optional<SectionId>& selectedSection() const { return m_selectedSection; }
    void setSelectedSection(const std::optional<SectionId>& section);

    // The subtitle: the total, preceded by the loaded count and " of " while a filter or search
    // hides part of the library.
    static QString subtitle(bool isFiltered, qint64 loadedTracks, qint64 totalTracks);
    QString subtitleText() const;

    SidebarView* sidebar() const { return m_sidebar; }
    ContentView* content() const { return m_content; }
    QLineEdit* searchField() const { return m_search; }

    static constexpr int SidebarMinWidth = 280;
    static constexpr int SidebarMaxWidth = 300;
    static constexpr int DefaultHeight = 760;

    // The width that shows the sidebar beside a whole gallery row: the width the window opens
    // at, clamped with its frame to the screen's available area, and its least width while the
    // screen has room.
    int fullRowWidth() const;

    // The first showing opens the window, frame included, within the screen's available area.
    void setVisible(bool visible) override;

signals:
    void selectedSectionChanged();
    // The window's content was shown for the first time.
    void firstShown();
    void settingsRequested();

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void buildMenus();
    void buildToolbar();
    void updateSubtitle();
    void searchTextChanged();
    void applyStyle();
    // The detail area keeps a whole gallery row wide while the screen has room for it.
    void applyScreenLimits();
    QSize wantedSize() const;
    // The frame that the window manager is likely to draw, until it has drawn one.
    QMargins expectedFrame() const;
    // Gives the window the geometry of its placement.
    void place(const QRect& geometry);
    // Places the window again on news of its geometry or frame, while the placement has it.
    void updatePlacement();

    AppState* m_appState;
    Library* m_library;
    Librarian* m_librarian;
    std::optional<SectionId> m_selectedSection;
    SidebarView* m_sidebar = nullptr;
    ContentView* m_content = nullptr;
    QSplitter* m_split = nullptr;
    QLineEdit* m_search = nullptr;
    QuitAction* m_quit = nullptr;
    QLabel* m_titleLabel = nullptr;
    QLabel* m_subtitleLabel = nullptr;
    bool m_wasShown = false;
    std::optional<WindowPlacement> m_placement; // made at the first showing
};
