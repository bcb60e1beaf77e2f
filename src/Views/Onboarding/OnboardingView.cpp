#include "Views/Onboarding/OnboardingView.h"

#include "Lib/Preferences.h"
#include "Lib/WhenReady.h"
#include "Services/Importer.h"
#include "Services/Librarian.h"
#include "Services/Library.h"
#include "Views/Onboarding/OnboardingFormView.h"
#include "Views/Onboarding/OnboardingProgressView.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QKeySequence>
#include <QVBoxLayout>

#include <cstdio>

OnboardingView::OnboardingView(Importer* importer, Library* library, Librarian* librarian,
                               std::shared_ptr<FolderPicker> picker, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), m_importer(importer),
      m_library(library), m_librarian(librarian), m_header(new OnboardingProgressView),
      m_form(new OnboardingFormView(library, std::move(picker), [this] { startImport(); }))
{
    setWindowTitle(tr("Welcome to Bramlow"));
    setWindowModality(Qt::WindowModal);
    // The sheet blocks the main window and its menu, so the program's Quit shortcut lives here too.
    auto* quit = new QAction(tr("Quit"), this);
    quit->setShortcut(QKeySequence::Quit);
    connect(quit, &QAction::triggered, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    addAction(quit);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(25, 25, 25, 25);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(m_header, 0, Qt::AlignHCenter);
    layout->addWidget(m_form, 0, Qt::AlignHCenter);
    showState();
}

void OnboardingView::present()
{
    open();
}

bool OnboardingView::isNeeded(const QString& storedFolder)
{
    return storedFolder.isEmpty() || !firstImportDone();
}

bool OnboardingView::firstImportDone()
{
    return Preferences::settings()->value(FirstImportDoneKey, false).toBool();
}

void OnboardingView::startImport()
{
    ++m_runsInFlight;
    m_form->setImportEnabled(false);
    whenReady(
        m_library->getFolder(), this,
        [this](const QString& folder) {
            m_importer->importFiles(folder).consume(
                this, [this](const ImporterStatus& status) { apply(status); },
                [this](const std::optional<QString>& error) { runEnded(error); });
        },
        [this] { runEnded(std::nullopt); });
}

void OnboardingView::apply(const ImporterStatus& status)
{
    switch (status.kind()) {
    case ImporterStatus::Kind::Started:
        m_importing = true;
        m_filesToImport = status.count();
        break;
    case ImporterStatus::Kind::Progress:
        m_importedFiles = status.count();
        break;
    case ImporterStatus::Kind::Done: {
        const bool wasImporting = m_importing;
        m_importing = false;
        m_importedFiles = 0;
        m_filesToImport = 0;
        showState();
        // Completion: importing turned false with equal counts.
        if (wasImporting && m_importedFiles == m_filesToImport)
            complete();
        return;
    }
    }
    showState();
}

void OnboardingView::runEnded(const std::optional<QString>& error)
{
    --m_runsInFlight;
    if (error) {
        const QByteArray line = (QStringLiteral("Import failed with ") + *error + QLatin1Char('\n')).toUtf8();
        std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
        std::fflush(stdout);
        // A run that failed after it started gives the form back, so the sheet never stays
        // without controls.
        if (m_importing && m_runsInFlight == 0) {
            m_importing = false;
            m_filesToImport = 0;
            m_importedFiles = 0;
            showState();
        }
    }
    if (m_runsInFlight == 0)
        m_form->setImportEnabled(true);
}

void OnboardingView::showState()
{
    m_header->setState(m_importing, m_filesToImport, m_importedFiles);
    m_form->setVisible(!m_importing);
}

void OnboardingView::complete()
{
    Preferences::settings()->setValue(FirstImportDoneKey, true);
    m_librarian->loadLibrary();
    m_dismissing = true;
    accept();
    emit dismissed();
}

void OnboardingView::reject()
{
}

void OnboardingView::closeEvent(QCloseEvent* event)
{
    if (m_dismissing)
        QDialog::closeEvent(event);
    else
        event->ignore();
}
