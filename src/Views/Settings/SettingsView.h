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
// and crossfade duration). It opens centred over its parent window, moved as little as needed to
// lie wholly on that screen's available area.
class SettingsView : public QWidget
{
    Q_OBJECT

public:
    SettingsView(Library* library, Librarian* librarian, Discjockey* dj, std::shared_ptr<FolderPicker> picker,
                 QWidget* parent = nullptr);

    QTabWidget* tabs() const { return m_tabs; }
    LibrarySettingsView* libraryTab() const { return m_library; }
    AudioSettingsView* audioTab() const { return m_audio; }

    void setVisible(bool visible) override;

protected:
    void changeEvent(QEvent* event) override;

private:
    void applySymbols();
    void placeOnScreen();
    // Where a window of the frame size opens: centred on the point, then moved into the
    // available area (its top left corner kept in when it is larger).
    static QRect placement(const QSize& frameSize, const QPoint& centre, const QRect& available);

    QTabWidget* m_tabs;
    LibrarySettingsView* m_library;
    AudioSettingsView* m_audio;
};
