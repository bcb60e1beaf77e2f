/*
 * Lets the user choose a folder through a window-modal directory dialog, and prepares the
 * read-only row that shows the chosen path. pick reports through its callback with either a
 * cleaned path or an empty Result. pickFolder wraps pick, drops the result if the owner widget is
 * gone, prints an error to standard output, and passes a chosen folder on. ReadableWhenDisabled
 * copies the active text colours into the disabled group of a field's palette and does so again on
 * palette changes.
 */
#include "Views/Onboarding/FolderPicker.h"

#include "Lib/Symbols.h"

#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QLineEdit>
#include <QPalette>
#include <QPointer>
#include <QToolButton>
#include <QWidget>

#include <cstdio>

namespace {

// Keeps a disabled field's text and placeholder in the palette's normal colours, so that they
// stay readable on the disabled background; follows palette changes.
class ReadableWhenDisabled : public QObject
{
public:
    explicit ReadableWhenDisabled(QWidget* field) : QObject(field), m_field(field)
    {
        apply();
        field->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // setPalette inside apply sends the field a PaletteChange; the flag keeps that event from
        // running apply again.
        if (watched == m_field && !m_applying && event->type() == QEvent::PaletteChange)
            apply();
        // Returning false lets the field handle the event as usual.
        return false;
    }

private:
    void apply()
    {
        QPalette readable; // sets only these roles; the field inherits the others
        for (const QPalette::ColorRole role : {QPalette::Text, QPalette::PlaceholderText})
            readable.setColor(QPalette::Disabled, role, m_field->palette().color(QPalette::Active, role));
        m_applying = true;
        m_field->setPalette(readable);
        m_applying = false;
    }

    QWidget* m_field;
    bool m_applying = false;
};

} // namespace

FolderPicker::~FolderPicker() = default;

void FolderPicker::pick(QWidget* parent, Done done)
{
    auto* dialog = new QFileDialog(parent);
    // The dialog deletes itself once closed; the lambda's raw pointer is used only inside
    // finished, while it still exists.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QObject::tr("Choose Folder"));
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly, true);
    dialog->setDirectory(QDir::homePath());
    // open() returns at once; the outcome arrives only through the finished signal.
    dialog->setWindowModality(Qt::WindowModal);
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, done](int result) {
        // value(0) gives an empty path when nothing was selected, which is reported like a cancel.
        const QString path = dialog->selectedFiles().value(0);
        if (result == QDialog::Accepted && !path.isEmpty())
            done(Result{QDir::cleanPath(path), std::nullopt});
        else
            done(Result{});
    });
    dialog->open();
}

void FolderPicker::pickFolder(QWidget* owner, std::function<void(const QString&)> chosen)
{
    // The guard turns null if the owner is destroyed while the dialog is open, and the callback
    // then does nothing.
    QPointer<QWidget> guard(owner);
    pick(owner->window(), [guard, chosen = std::move(chosen)](const Result& result) {
        if (!guard)
            return;
        if (result.error) {
            // The error is written with a trailing newline and flushed at once.
            std::fputs((*result.error + QLatin1Char('\n')).toUtf8().constData(), stdout);
            std::fflush(stdout);
            return;
        }
        if (result.folder)
            chosen(*result.folder);
    });
}

void FolderPicker::setUpFolderRow(QLineEdit* field, QToolButton* choose, int fieldWidth, int buttonSize,
                                  const QColor& accent)
{
    field->setObjectName(QStringLiteral("libraryFolder"));
    field->setFixedWidth(fieldWidth);
    // Shows the path only: disabled (no focus, caret or typing), with readable text.
    field->setReadOnly(true);
    field->setFocusPolicy(Qt::NoFocus);
    field->setEnabled(false);
    // Parented to the field, the helper lives exactly as long as the field.
    new ReadableWhenDisabled(field);
    choose->setObjectName(QStringLiteral("chooseFolder"));
    choose->setAutoRaise(true);
    choose->setFixedSize(buttonSize, buttonSize);
    choose->setToolTip(QObject::tr("Choose Folder"));
    Symbols::apply(choose, QStringLiteral("folder"), 16, accent);
}
