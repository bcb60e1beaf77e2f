/*
 * Builds the onboarding form: a folder row whose field and button FolderPicker::setUpFolderRow
 * styles, and a 400-pixel row holding the default "Import music" button at its right. The field
 * first shows the library's stored folder when that arrives, unless the user has picked one by
 * then. A pick shows the folder and stores it in the library straight away. The import button only
 * calls the startImport callback it was given, and the owner disables it with setImportEnabled
 * while a run is going.
 */
#include "Views/Onboarding/OnboardingFormView.h"

#include "Lib/WhenReady.h"
#include "Services/Library.h"
#include "Views/Onboarding/FolderPicker.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>


OnboardingFormView::OnboardingFormView(Library* library, std::shared_ptr<FolderPicker> picker,
                                       std::function<void()> startImport, QWidget* parent)
    : QWidget(parent), m_library(library), m_picker(std::move(picker)), m_startImport(std::move(startImport)),
      m_field(new QLineEdit), m_choose(new QToolButton), m_import(new QPushButton(tr("Import music")))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);

    auto* folderRow = new QHBoxLayout;
    folderRow->setSpacing(8);
    m_field->setPlaceholderText(tr("Music library folder"));
    FolderPicker::setUpFolderRow(m_field, m_choose, 300, 20, palette().color(QPalette::Highlight));
    folderRow->addWidget(m_field);
    folderRow->addWidget(m_choose, 0, Qt::AlignRight | Qt::AlignVCenter);
    folderRow->addStretch(1);
    layout->addLayout(folderRow);

    auto* importRow = new QWidget;
    importRow->setFixedWidth(400);
    auto* importLayout = new QHBoxLayout(importRow);
    importLayout->setContentsMargins(0, 0, 0, 0);
    importLayout->addStretch(1);
    m_import->setObjectName(QStringLiteral("importMusic"));
    m_import->setDefault(true);
    importLayout->addWidget(m_import);
    layout->addWidget(importRow);

    connect(m_choose, &QToolButton::clicked, this, &OnboardingFormView::chooseFolder);
    // The button's checked flag is dropped, because the owner's callback takes no arguments.
    connect(m_import, &QPushButton::clicked, this, [this] { m_startImport(); });

    whenReady(m_library->getFolder(), this, [this](const QString& folder) {
        if (!m_chosen) // a folder chosen meanwhile is newer than the stored one
            m_field->setText(folder);
    });
}

QString OnboardingFormView::libraryFolder() const
{
    return m_field->text();
}

void OnboardingFormView::setImportEnabled(bool enabled)
{
    m_import->setEnabled(enabled);
}

void OnboardingFormView::chooseFolder()
{
    m_picker->pickFolder(this, [this](const QString& folder) {
        // This is set before the field changes, so a stored folder that arrives later cannot
        // replace this pick.
        m_chosen = true;
        m_field->setText(folder);
        m_library->setFolder(m_field->text());
    });
}
