#pragma once

#include <QWidget>

#include <memory>

class AudioSettingsView;
class Discjockey;
class FolderPicker;
class Librarian;
class Library;
class LibrarySettingsView;
class QTabWidget;

// The settings window: the "Library" tab (library folder) and the "Audio" tab (output device
// and crossfade duration).
class SettingsView : public QWidget
{
    Q_OBJECT

public:
    SettingsView(Library* library, Librarian* librarian, Discjockey* dj, std::shared_ptr<FolderPicker> picker,
                 QWidget* parent = nullptr);

    QTabWidget* tabs() const { return m_tabs; }
    LibrarySettingsView* libraryTab() const { return m_library; }
    AudioSettingsView* audioTab() const { return m_audio; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void applySymbols();

    QTabWidget* m_tabs;
    LibrarySettingsView* m_library;
    AudioSettingsView* m_audio;
};
