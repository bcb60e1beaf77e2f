#include "Views/Settings/SettingsView.h"

#include "Lib/Symbols.h"
#include "Views/Settings/AudioSettingsView.h"
#include "Views/Settings/LibrarySettingsView.h"

#include <QEvent>
#include <QTabWidget>
#include <QVBoxLayout>

SettingsView::SettingsView(Library* library, Librarian* librarian, Discjockey* dj,
                           std::shared_ptr<FolderPicker> picker, QWidget* parent)
    : QWidget(parent, Qt::Window), m_tabs(new QTabWidget), m_library(new LibrarySettingsView(library, librarian, std::move(picker))),
      m_audio(new AudioSettingsView(dj))
{
    setWindowTitle(tr("Settings"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    m_tabs->setDocumentMode(false);
    m_tabs->addTab(m_library, tr("Library"));
    m_tabs->addTab(m_audio, tr("Audio"));
    layout->addWidget(m_tabs);
    applySymbols();
}

void SettingsView::applySymbols()
{
    const QColor tint = palette().color(QPalette::WindowText);
    m_tabs->setIconSize(QSize(16, 16));
    m_tabs->setTabIcon(0, Symbols::icon(QStringLiteral("folder"), tint, 16));
    m_tabs->setTabIcon(1, Symbols::icon(QStringLiteral("speaker.wave.3.fill"), tint, 16));
}

void SettingsView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        applySymbols();
}
