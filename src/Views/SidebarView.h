/*
 * Declares the sidebar widget, which passes section selection both ways between its owner and the
 * library section list.
 */
#pragma once

#include "Constants.h"

#include <QWidget>

#include <optional>

class ArtDealer;
class Discjockey;
class Librarian;
class LibrarySectionView;

// The main window's left column: the player panel above the list of library sections.
class SidebarView : public QWidget
{
    Q_OBJECT

public:
    SidebarView(ArtDealer* artDealer, Librarian* librarian, Discjockey* dj, QWidget* parent = nullptr);

    void setSelectedSection(const std::optional<SectionId>& section);
    LibrarySectionView* librarySection() const { return m_library; }
    // Typed as a plain widget: it returns the placeholder panel.
    QWidget* player() const { return m_player; }

signals:
    // Re-emitted from the library section list's own sectionChosen.
    void sectionChosen(const std::optional<SectionId>& section);

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyPalette();

    QWidget* m_player;
    LibrarySectionView* m_library;
};
