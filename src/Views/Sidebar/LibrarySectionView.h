#pragma once

#include "Constants.h"

#include <QWidget>

#include <optional>

class QListWidget;

// The "Library" section of the sidebar: a header and one row per library section, in
// catalogue order, each with its symbol and display name. Single selection, which may be empty.
class LibrarySectionView : public QWidget
{
    Q_OBJECT

public:
    explicit LibrarySectionView(QWidget* parent = nullptr);

    // Shows the row of that section as selected (none: no row); emits nothing.
    void setSelectedSection(const std::optional<SectionId>& section);
    std::optional<SectionId> selectedSection() const;

    QListWidget* list() const { return m_list; }

signals:
    // The user chose a row, or cleared the selection.
    void sectionChosen(const std::optional<SectionId>& section);

protected:
    void changeEvent(QEvent* event) override;

private:
    void applySymbols();

    QListWidget* m_list;
};
