#pragma once

#include "Constants.h"

#include <QList>
#include <QWidget>

#include <optional>

class AppState;
class ArtDealer;
class Discjockey;
class Librarian;

// The detail area: the screens that the selected section and the search text call for, built
// once and shown or hidden. A gallery section with a search text shows the gallery above the
// tracks screen; no section and no search text show nothing.
class ContentView : public QWidget
{
    Q_OBJECT

public:
    ContentView(ArtDealer* artDealer, AppState* appState, Librarian* librarian, Discjockey* dj,
                QWidget* parent = nullptr);

    void setSelectedSection(const std::optional<SectionId>& section);

    // The screens shown for a section and a search text, top to bottom.
    static QList<LibraryViews> screensFor(const std::optional<SectionId>& section, const QString& searchText);

    // The screen of a section (built once, whether shown or not).
    QWidget* screen(LibraryViews section) const;
    // The screens now shown, top to bottom.
    QList<LibraryViews> shownScreens() const;

private:
    void showScreens();

    AppState* m_appState;
    std::optional<SectionId> m_selectedSection;
    QList<QWidget*> m_screens; // in catalogue order
};
