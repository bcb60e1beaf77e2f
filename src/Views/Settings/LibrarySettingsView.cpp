/*
 * Builds the library settings tab: a single folder row laid out by FolderPicker::setUpFolderRow,
 * with a 400-pixel field and an 18-pixel button. The field shows the library's stored folder once
 * it arrives, unless the user has picked one first. A pick through the shared picker shows the
 * folder and stores it in the library at once, with no confirm step.
 */
#include "Views/Settings/LibrarySettingsView.h"

#include "Lib/WhenReady.h"
#include "Services/Library.h"
#include "Views/Onboarding/FolderPicker.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>


LibrarySettingsView::LibrarySettingsView(Library* library, Librarian* librarian, std::shared_ptr<FolderPicker> picker,
                                         QWidget* parent)
    : QWidget(parent), m_library(library), m_picker(std::move(picker)), m_field(new QLineEdit),
      m_choose(new QToolButton)
{
    Q_UNUSED(librarian);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    auto* label = new QLabel(tr("Library folder:"));
    label->setTextFormat(Qt::PlainText);
    label->setBuddy(m_field);
    FolderPicker::setUpFolderRow(m_field, m_choose, 400, 18, palette().color(QPalette::Highlight));
    row->addWidget(label);
    row->addWidget(m_field);
    row->addWidget(m_choose, 0, Qt::AlignCenter);
    layout->addLayout(row);
    layout->addStretch(1);

    connect(m_choose, &QToolButton::clicked, this, &LibrarySettingsView::chooseFolder);
    whenReady(m_library->getFolder(), this, [this](const QString& folder) {
        if (!m_chosen) // a folder chosen meanwhile is newer than the stored one
            m_field->setText(folder);
    });
}

QString LibrarySettingsView::libraryFolder() const
{
    return m_field->text();
}

void LibrarySettingsView::chooseFolder()
{
    m_picker->pickFolder(this, [this](const QString& folder) {
        // This is set before the field changes, so the stored folder, if it arrives later, cannot
        // replace this pick.
        m_chosen = true;
        m_field->setText(folder);
        m_library->setFolder(m_field->text());
    });
}
