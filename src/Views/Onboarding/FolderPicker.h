#pragma once

#include <QString>

#include <functional>
#include <optional>

class QColor;
class QLineEdit;
class QToolButton;
class QWidget;

// Asks the user for one folder. The default shows a folder dialog; tests give their own answers.
class FolderPicker
{
public:
    // A chosen folder (its plain path), a failure (its description), or neither when the user
    // closed the picker without choosing.
    struct Result
    {
        std::optional<QString> folder;
        std::optional<QString> error;
    };
    using Done = std::function<void(const Result&)>;

    virtual ~FolderPicker();

    // Presents the picker over the parent and calls done once, on the main thread, when it
    // closes. Returns at once.
    virtual void pick(QWidget* parent, Done done);

    // Picks over the owner's window and hands a chosen folder to `chosen` while the owner lives;
    // a failure's description is printed as one line on standard output.
    void pickFolder(QWidget* owner, std::function<void(const QString&)> chosen);

    // The folder row's widgets: the path field, disabled but readable, and the folder button beside it.
    static void setUpFolderRow(QLineEdit* field, QToolButton* choose, int fieldWidth, int buttonSize,
                               const QColor& accent);
};
