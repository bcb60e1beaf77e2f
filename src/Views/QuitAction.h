#pragma once

#include <QAction>

// The program's Quit item: the platform's Quit keys, or Ctrl+Q where the platform names none.
// Its owner decides what quitting does; a window answers to its keys once the action is added
// to it, so add one such action to each window, never two.
class QuitAction : public QAction
{
    Q_OBJECT

public:
    explicit QuitAction(QObject* parent = nullptr);

    static QList<QKeySequence> keys();
};
