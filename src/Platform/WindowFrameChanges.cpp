/*
 * Watches raw X property changes for _NET_FRAME_EXTENTS on one widget's native window and emits
 * changed for each, queued so that it arrives after Qt has handled the event. Every event still
 * goes on to Qt.
 */
#include "Platform/WindowFrameChanges.h"

#include "Platform/X11Window.h"

#include <QGuiApplication>
#include <QWidget>

#include <xcb/xcb.h>

// Parented to the window, so it is destroyed with it. Without an X connection or the atom, no
// filter is installed and changed is never emitted.
WindowFrameChanges::WindowFrameChanges(QWidget* window) : QObject(window), m_window(window)
{
    xcb_connection_t* connection = X11Window::connection();
    if (!connection)
        return;
    m_frameExtents = X11Window::atom(connection, "_NET_FRAME_EXTENTS");
    if (m_frameExtents)
        QCoreApplication::instance()->installNativeEventFilter(this);
}

WindowFrameChanges::~WindowFrameChanges()
{
    // The application object may already be gone at teardown.
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool WindowFrameChanges::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "xcb_generic_event_t" || !m_window)
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
        return false;
    const auto* notify = static_cast<const xcb_property_notify_event_t*>(message);
    // Qt reads the property once this filter has passed the event on.
    if (notify->atom == m_frameExtents && notify->window == m_window->internalWinId())
        QMetaObject::invokeMethod(this, &WindowFrameChanges::changed, Qt::QueuedConnection);
    return false;
}
