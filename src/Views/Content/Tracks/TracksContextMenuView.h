#pragma once

#include "Models/Track.h"

#include <QMenu>

class Discjockey;

// The menu of one track-table row: "Play" (from the current selection, replacing the queue),
// "Play next" and "Add to queue" (this row's track).
class TracksContextMenuView : public QMenu
{
    Q_OBJECT

public:
    TracksContextMenuView(Discjockey* dj, Track track, QWidget* parent = nullptr);

    const Track& track() const { return m_track; }
    QAction* playAction() const { return m_play; }
    QAction* playNextAction() const { return m_playNext; }
    QAction* addToQueueAction() const { return m_addToQueue; }

private:
    Discjockey* m_dj;
    Track m_track;
    QAction* m_play;
    QAction* m_playNext;
    QAction* m_addToQueue;
};
