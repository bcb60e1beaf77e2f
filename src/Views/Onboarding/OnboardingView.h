#pragma once

#include "Services/ImporterStatus.h"

#include <QDialog>
#include <QString>

#include <memory>
#include <optional>

class FolderPicker;
class Importer;
class Librarian;
class Library;
class OnboardingFormView;
class OnboardingProgressView;
class QFont;
class QLabel;

// The first-run sheet, centred over the main window at one size: the folder form, then the
// progress of the import run. The user cannot close it (quitting the program does); when a run
// reports done it starts a reload of the library and closes itself.
class OnboardingView : public QDialog
{
    Q_OBJECT

public:
    OnboardingView(Importer* importer, Library* library, Librarian* librarian, std::shared_ptr<FolderPicker> picker,
                   QWidget* parent = nullptr);

    // Shows the sheet, modal to its parent window.
    void present();

    // Starts one import run of the stored folder; the button stays disabled until it ends.
    void startImport();
    // Applies one status of a run: started, progress or done (which completes the sheet).
    void apply(const ImporterStatus& status);

    bool importing() const { return m_importing; }
    qint64 filesToImport() const { return m_filesToImport; }
    qint64 importedFiles() const { return m_importedFiles; }
    OnboardingFormView* form() const { return m_form; }
    OnboardingProgressView* header() const { return m_header; }
    QLabel* errorLabel() const { return m_error; }

    // The sheet is wanted at start when no folder is stored or when no import run from the
    // sheet has reached done yet (an interrupted first import is offered again).
    static bool isNeeded(const QString& storedFolder);
    // The stored marker that an import run from the sheet has reached done.
    static bool firstImportDone();
    static inline const QString FirstImportDoneKey = QStringLiteral("firstImportDone");
    // The room that a failed run's line has, in lines.
    static constexpr int ErrorLines = 2;

signals:
    // The sheet has closed itself after a finished run.
    void dismissed();

public slots:
    // Escape does not close the sheet.
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // Follows the main window's moves and size changes.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void centre();
    void runEnded(const std::optional<QString>& error);
    // The line on at most ErrorLines lines within the width, broken with '\n': only the folder
    // path in it gives up its middle; the rest reads whole unless it cannot fit even so.
    static QString fitLines(QString line, const QString& folder, const QFont& font, int width);
    void showState();
    void complete();

    Importer* m_importer;
    Library* m_library;
    Librarian* m_librarian;
    OnboardingProgressView* m_header;
    OnboardingFormView* m_form;
    QLabel* m_error;
    bool m_importing = false;
    qint64 m_filesToImport = 0;
    qint64 m_importedFiles = 0;
    int m_runsInFlight = 0;
    bool m_dismissing = false;
};
