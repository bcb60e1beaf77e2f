#pragma once

#include <QWidget>

#include <memory>

class FolderPicker;
class Librarian;
class Library;
class QLineEdit;
class QToolButton;

// The "Library" settings tab: shows the library folder and stores a newly chosen one. Nothing is
// imported or reloaded.
class LibrarySettingsView : public QWidget
{
    Q_OBJECT

public:
    LibrarySettingsView(Library* library, Librarian* librarian, std::shared_ptr<FolderPicker> picker,
                        QWidget* parent = nullptr);

    QString libraryFolder() const;
    QLineEdit* folderField() const { return m_field; }
    QToolButton* folderButton() const { return m_choose; }

private:
    void chooseFolder();

    Library* m_library;
    std::shared_ptr<FolderPicker> m_picker;
    QLineEdit* m_field;
    QToolButton* m_choose;
    bool m_chosen = false;
};
