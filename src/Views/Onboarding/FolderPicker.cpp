#include "Views/Onboarding/FolderPicker.h"

#include <QDir>
#include <QFileDialog>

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
