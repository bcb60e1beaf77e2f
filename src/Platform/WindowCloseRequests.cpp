/*
 * Watches raw X events for the window manager's delete-window message addressed to one widget's
 * native window and emits requested for each one. Every event still goes on to Qt unchanged.
 */
#include "Platform/WindowCloseRequests.h"

#include "Platform/X11Window.h"

#include <QGuiApplication>
#include <QWidget>

#include <xcb/xcb.h>

// Parented to the window, so it is destroyed with it. Without an X connection or either atom, no
// filter is installed and requested is never emitted.
WindowCloseRequests::WindowCloseRequests(QWidget* window) : QObject(window), m_window(window)
{
    xcb_connection_t* connection = X11Window::connection();
    if (!connection)
        return;
    m_protocols = X11Window::atom(connection, "WM_PROTOCOLS");
    m_deleteWindow = X11Window::atom(connection, "WM_DELETE_WINDOW");
    if (m_protocols && m_deleteWindow)
        QCoreApplication::instance()->installNativeEventFilter(this);
}

WindowCloseRequests::~WindowCloseRequests()
{
    // The application object may already be gone at teardown.
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool WindowCloseRequests::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "xcb_generic_event_t" || !m_window)
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The mask clears the bit that marks events sent through SendEvent, so such messages from the
    // window manager still match.
    if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
        return false;
    const auto* request = static_cast<const xcb_client_message_event_t*>(message);
    // The format 32 check makes reading data32 valid. internalWinId() is 0 until a native window
    // exists, so nothing matches before then.
    if (request->format == 32 && request->type == m_protocols && request->data.data32[0] == m_deleteWindow
        && request->window == m_window->internalWinId())
        emit requested();
    return false;
}
