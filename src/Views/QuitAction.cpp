#include "Views/QuitAction.h"

#include <QKeySequence>

QuitAction::QuitAction(QObject* parent) : QAction(tr("Quit"), parent)
{
    setShortcuts(keys());
    // The keys quit from any window that no modal window blocks, a popup such as the volume
    // slider's included, as the platform's Quit does.
    setShortcutContext(Qt::ApplicationShortcut);
    setMenuRole(QAction::QuitRole);
}

QList<QKeySequence> QuitAction::keys()
{
    const QList<QKeySequence> platform = QKeySequence::keyBindings(QKeySequence::Quit);
    return platform.isEmpty() ? QList<QKeySequence>{QKeySequence(Qt::CTRL | Qt::Key_Q)} : platform;
}
