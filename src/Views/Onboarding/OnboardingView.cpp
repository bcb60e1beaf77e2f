#include "Views/Onboarding/OnboardingView.h"

#include "Lib/Preferences.h"
#include "Lib/WhenReady.h"
#include "Platform/X11Window.h"
#include "Services/Importer.h"
#include "Services/Librarian.h"
#include "Services/Library.h"
#include "Views/Onboarding/OnboardingFormView.h"
#include "Views/Onboarding/OnboardingProgressView.h"
#include "Views/QuitAction.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QTextLayout>
#include <QVBoxLayout>

#include <cstdio>

OnboardingView::OnboardingView(Importer* importer, Library* library, Librarian* librarian,
                               std::shared_ptr<FolderPicker> picker, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), m_importer(importer),
      m_library(library), m_librarian(librarian), m_header(new OnboardingProgressView),
      m_form(new OnboardingFormView(library, std::move(picker), [this] { startImport(); })), m_error(new QLabel)
{
    setWindowTitle(tr("Welcome to Bramlow"));
    setWindowModality(Qt::WindowModal);
    // The sheet blocks the main window and its menu, so the program's Quit shortcut lives here too.
    auto* quit = new QuitAction(this);
    connect(quit, &QAction::triggered, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    addAction(quit);
    // A failed run's line, under the form until the next attempt. Its room of two lines is kept
    // while it is hidden, so the sheet keeps one size.
    m_error->setTextFormat(Qt::PlainText);
    m_error->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_error->setFixedWidth(m_form->sizeHint().width());
    m_error->setFixedHeight(m_error->fontMetrics()
                                .boundingRect(QRect(0, 0, m_error->width(), 0), int(m_error->alignment()),
                                              QStringList(ErrorLines, QStringLiteral("X")).join(QLatin1Char('\n')))
                                .height());
    QSizePolicy errorPolicy = m_error->sizePolicy();
    errorPolicy.setRetainSizeWhenHidden(true);
    m_error->setSizePolicy(errorPolicy);
    m_error->hide();
    // The form keeps its room while the counts show, so the sheet keeps one size.
    QSizePolicy formPolicy = m_form->sizePolicy();
    formPolicy.setRetainSizeWhenHidden(true);
    m_form->setSizePolicy(formPolicy);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(25, 25, 25, 25);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(m_header, 0, Qt::AlignHCenter);
    layout->addWidget(m_form, 0, Qt::AlignHCenter);
    layout->addWidget(m_error, 0, Qt::AlignHCenter);
    showState();
    if (parent)
        parent->installEventFilter(this);
}

void OnboardingView::present()
{
    // No title bar buttons: the sheet refuses to close, and minimising or maximising it means nothing.
    X11Window::setTitleBarOnly(this);
    open();
    centre();
}

void OnboardingView::centre()
{
    if (!parentWidget() || !isVisible())
        return;
    const QRect over = parentWidget()->window()->frameGeometry();
    const QSize size = frameGeometry().size();
    move(over.x() + (over.width() - size.width()) / 2, over.y() + (over.height() - size.height()) / 2);
}

bool OnboardingView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
        centre();
    return QDialog::eventFilter(watched, event);
}

void OnboardingView::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    centre();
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
    m_error->hide();
    m_error->clear();
    m_error->setToolTip(QString());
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

QString OnboardingView::fitLines(QString line, const QString& folder, const QFont& font, int width)
{
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    const QFontMetrics metrics(font);
    // The text broken at word boundaries into at most ErrorLines lines within the width, or
    // nothing when it needs more lines or a word is wider than a line.
    const auto broken = [&](const QString& text) -> QString {
        QTextLayout layout(text, font);
        QTextOption option;
        option.setWrapMode(QTextOption::WordWrap);
        layout.setTextOption(option);
        QStringList lines;
        bool fits = true;
        layout.beginLayout();
        for (QTextLine part = layout.createLine(); part.isValid(); part = layout.createLine()) {
            part.setLineWidth(width);
            const QString shown = text.mid(part.textStart(), part.textLength()).trimmed();
            if (lines.size() == ErrorLines || part.naturalTextWidth() > width
                || metrics.horizontalAdvance(shown) > width) {
                fits = false;
                break;
            }
            lines.append(shown);
        }
        layout.endLayout();
        return fits ? lines.join(QLatin1Char('\n')) : QString();
    };
    if (const QString whole = broken(line); !whole.isEmpty())
        return whole;
    // Only the folder path gives up its middle, as much as needed and no more: the reason reads whole.
    const qsizetype at = folder.isEmpty() ? -1 : line.indexOf(folder);
    if (at >= 0) {
        const QString before = line.left(at), after = line.mid(at + folder.size());
        QString best;
        int low = 0, high = metrics.horizontalAdvance(folder);
        while (low <= high) {
            const int room = (low + high) / 2;
            QString shortened = metrics.elidedText(folder, Qt::ElideMiddle, room);
            if (shortened.isEmpty())
                shortened = QString(QChar(0x2026));
            if (const QString fitted = broken(before + shortened + after); !fitted.isEmpty()) {
                best = fitted;
                low = room + 1;
            } else {
                high = room - 1;
            }
        }
        if (!best.isEmpty())
            return best;
    }
    // No path in it, or a reason too long even so: the last line gives up its end.
    QTextLayout layout(line, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList lines;
    for (QTextLine part = layout.createLine(); part.isValid() && lines.size() < ErrorLines;
         part = layout.createLine()) {
        part.setLineWidth(width);
        const QString text = line.mid(part.textStart(), part.textLength()).trimmed();
        lines.append(lines.size() + 1 < ErrorLines ? text
                                                   : metrics.elidedText(line.mid(part.textStart()).trimmed(),
                                                                        Qt::ElideRight, width));
    }
    layout.endLayout();
    return lines.join(QLatin1Char('\n'));
}

void OnboardingView::runEnded(const std::optional<QString>& error)
{
    --m_runsInFlight;
    if (error) {
        const QByteArray output = (QStringLiteral("Import failed with ") + *error + QLatin1Char('\n')).toUtf8();
        std::fwrite(output.constData(), 1, size_t(output.size()), stdout);
        std::fflush(stdout);
        const QString whole = tr("Import failed: %1").arg(*error);
        // The folder as the run names it: the walked one (which may differ from the stored path)
        // or one inside it.
        const QString shown =
            fitLines(whole, Importer::folderNamedIn(*error), m_error->font(), m_error->contentsRect().width());
        m_error->setText(shown);
        m_error->setToolTip(QString(shown).replace(QLatin1Char('\n'), QLatin1Char(' ')) == whole ? QString() : whole);
        m_error->show();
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
    // A close that the window system passes on (a title bar's button) is the user's and refused.
    // The program's own close is taken: quitting closes every window and gives up when one refuses.
    if (event->spontaneous() && !m_dismissing) {
        event->ignore();
        return;
    }
    if (isVisible())
        QDialog::reject();
    event->accept();
}
