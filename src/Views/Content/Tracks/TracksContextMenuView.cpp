/*
 * Builds the context menu for one row, with three actions that call the discjockey. Each handler
 * checks a QPointer, so a click after the discjockey is destroyed does nothing. "Play" ignores the
 * stored track; the other two pass it.
 */
#include "Views/Content/Tracks/TracksContextMenuView.h"

#include "Services/Discjockey.h"
#include "Views/Content/Tracks/LocalizedText.h"

#include <QPointer>

TracksContextMenuView::TracksContextMenuView(Discjockey* dj, Track track, QWidget* parent)
    : QMenu(parent), m_dj(dj), m_track(std::move(track))
{
    QPointer<Discjockey> target(dj);
    m_play = addAction(LocalizedText::text("Play"), this, [target] {
        if (target)
            target->play(true);
    });
    m_playNext = addAction(LocalizedText::text("Play next"), this, [this, target] {
        if (target)
            target->queueNext(m_track);
    });
    m_addToQueue = addAction(LocalizedText::text("Add to queue"), this, [this, target] {
        if (target)
            target->queueTrack(m_track);
    });
}
