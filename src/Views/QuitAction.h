#pragma once

#include <QAction>

// The program's Quit item: the platform's Quit keys, or Ctrl+Q where the platform names none.
// Its owner decides what quitting does. Its keys work in every window of the program that no
// modal window blocks, so only a window that blocks the owner's needs an action of its own; two
// such actions that both work at once would make the keys ambiguous, and then neither quits.
class QuitAction : public QAction
{
    Q_OBJECT

public:
    explicit QuitAction(QObject* parent = nullptr);

    static QList<QKeySequence> keys();
};
