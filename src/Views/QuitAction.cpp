#include "Views/QuitAction.h"

#include <QKeySequence>

QuitAction::QuitAction(QObject* parent) : QAction(tr("Quit"), parent)
{
    setShortcuts(keys());
    setMenuRole(QAction::QuitRole);
}

QList<QKeySequence> QuitAction::keys()
{
    const QList<QKeySequence> platform = QKeySequence::keyBindings(QKeySequence::Quit);
    return platform.isEmpty() ? QList<QKeySequence>{QKeySequence(Qt::CTRL | Qt::Key_Q)} : platform;
}
