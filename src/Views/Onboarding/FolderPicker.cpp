#include "Views/Onboarding/FolderPicker.h"

#include "Lib/Symbols.h"

#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QPointer>
#include <QToolButton>
#include <QWidget>

#include <cstdio>

FolderPicker::~FolderPicker() = default;

void FolderPicker::pick(QWidget* parent, Done done)
{
    auto* dialog = new QFileDialog(parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QObject::tr("Choose Folder"));
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly, true);
    dialog->setDirectory(QDir::homePath());
    dialog->setWindowModality(Qt::WindowModal);
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, done](int result) {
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
    QPointer<QWidget> guard(owner);
    pick(owner->window(), [guard, chosen = std::move(chosen)](const Result& result) {
        if (!guard)
            return;
        if (result.error) {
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
    field->setReadOnly(true); // shows the path only
    field->setFocusPolicy(Qt::NoFocus);
    choose->setObjectName(QStringLiteral("chooseFolder"));
    choose->setAutoRaise(true);
    choose->setFixedSize(buttonSize, buttonSize);
    choose->setToolTip(QObject::tr("Choose Folder"));
    Symbols::apply(choose, QStringLiteral("folder"), 16, accent);
}
