#pragma once

#include <QWidget>

#include <functional>
#include <memory>

class FolderPicker;
class Library;
class QLineEdit;
class QPushButton;
class QToolButton;

// The onboarding form: the library folder (shown, chosen with the folder picker and stored at
// once) and the "Import music" button.
class OnboardingFormView : public QWidget
{
    Q_OBJECT

public:
    OnboardingFormView(Library* library, std::shared_ptr<FolderPicker> picker, std::function<void()> startImport,
                       QWidget* parent = nullptr);

    QString libraryFolder() const;
    void setImportEnabled(bool enabled);

    QLineEdit* folderField() const { return m_field; }
    QToolButton* folderButton() const { return m_choose; }
    QPushButton* importButton() const { return m_import; }

private:
    void chooseFolder();

    Library* m_library;
    std::shared_ptr<FolderPicker> m_picker;
    std::function<void()> m_startImport;
    QLineEdit* m_field;
    QToolButton* m_choose;
    QPushButton* m_import;
    bool m_chosen = false;
};
