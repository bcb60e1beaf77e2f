/*
 * Helpers over the application's XCB connection: interning atoms, checking for a window manager
 * that follows the EWMH hints, asking the frame size before mapping, and setting Motif decoration
 * hints. Each starts from connection() and gives up, or returns an empty value, when there is no X
 * connection. Every XCB reply is released with free.
 */
#include "Platform/X11Window.h"

#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QThread>
#include <QWidget>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace X11Window {

xcb_connection_t* connection()
{
    // qGuiApp is null before the QGuiApplication exists; nativeInterface is null when the platform
    // is not X11.
    auto* app = qGuiApp;
    if (!app)
        return nullptr;
    auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

std::uint32_t atom(xcb_connection_t* connection, const char* name)
{
    // only_if_exists is 0, so a missing atom is created. This waits for a round trip to the
    // server, and an error reply gives 0.
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, std::uint16_t(std::strlen(name)), name), nullptr);
    const std::uint32_t value = reply ? reply->atom : 0;
    std::free(reply);
    return value;
}

bool hasWindowManager()
{
    xcb_connection_t* x = connection();
    if (!x)
        return false;
    const std::uint32_t check = atom(x, "_NET_SUPPORTING_WM_CHECK");
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(x)).data;
    if (!check || !screen)
        return false;
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        x, xcb_get_property(x, 0, screen->root, check, XCB_ATOM_WINDOW, 0, 1), nullptr);
    // A window manager announces itself by putting exactly one window id (4 bytes) in this
    // property on the first screen's root.
    const bool running = reply && reply->type == XCB_ATOM_WINDOW && xcb_get_property_value_length(reply) == 4;
    std::free(reply);
    return running;
}

namespace {

// Whether the window manager lists the atom among the hints it supports.
bool supports(xcb_connection_t* x, xcb_window_t root, std::uint32_t hint)
{
    const std::uint32_t supported = atom(x, "_NET_SUPPORTED");
    if (!supported || !hint)
        return false;
    xcb_get_property_reply_t* reply =
        xcb_get_property_reply(x, xcb_get_property(x, 0, root, supported, XCB_ATOM_ATOM, 0, 4096), nullptr);
    bool found = false;
    if (reply && reply->type == XCB_ATOM_ATOM && reply->format == 32) {
        const auto* atoms = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
        const int count = xcb_get_property_value_length(reply) / 4;
        found = std::find(atoms, atoms + count, hint) != atoms + count;
    }
    std::free(reply);
    return found;
}

} // namespace

QMargins requestFrame(QWidget* window)
{
    xcb_connection_t* x = connection();
    const xcb_screen_t* screen = x ? xcb_setup_roots_iterator(xcb_get_setup(x)).data : nullptr;
    if (!screen || !hasWindowManager())
        return {};
    const std::uint32_t request = atom(x, "_NET_REQUEST_FRAME_EXTENTS");
    const std::uint32_t extents = atom(x, "_NET_FRAME_EXTENTS");
    if (!extents || !supports(x, screen->root, request))
        return {};
    // winId() creates the native window if there is none yet, which the request needs.
    const auto id = std::uint32_t(window->winId());
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = id;
    message.type = request;
    // Client messages to the root window are sent with these two masks so that the window manager
    // receives them.
    xcb_send_event(x, 0, screen->root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(x);
    // The answer is a property of the window: left, right, top, bottom, in device pixels.
    const QDeadlineTimer deadline(500);
    // Polls every 2 ms for up to 500 ms. A property already set, for instance from an earlier
    // request, returns at once.
    for (;;) {
        xcb_get_property_reply_t* reply =
            xcb_get_property_reply(x, xcb_get_property(x, 0, id, extents, XCB_ATOM_CARDINAL, 0, 4), nullptr);
        QMargins frame;
        const bool told = reply && reply->type == XCB_ATOM_CARDINAL && reply->format == 32
            && xcb_get_property_value_length(reply) == 16;
        if (told) {
            const auto* sides = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
            const qreal ratio = window->devicePixelRatioF();
            // X gives left, right, top, bottom, while QMargins takes left, top, right, bottom;
            // dividing by the ratio gives logical pixels. For example, 2, 2, 30, 2 at ratio 2
            // gives left 1, top 15, right 1, bottom 1.
            frame = QMargins(qRound(sides[0] / ratio), qRound(sides[2] / ratio), qRound(sides[1] / ratio),
                             qRound(sides[3] / ratio));
        }
        std::free(reply);
        if (told || deadline.hasExpired())
            return frame;
        QThread::msleep(2);
    }
}

void setTitleBarOnly(QWidget* window)
{
    xcb_connection_t* x = connection();
    if (!x)
        return;
    // Without an X connection or the atom, nothing is set.
    const std::uint32_t hintsAtom = atom(x, "_MOTIF_WM_HINTS");
    if (!hintsAtom)
        return;
    // The Motif hints: flags, functions, decorations, input mode, status.
    constexpr std::uint32_t functionsGiven = 1, decorationsGiven = 2;
    constexpr std::uint32_t moveOnly = 4;
    constexpr std::uint32_t borderAndTitle = 2 | 8;
    // The flags say which of the next two fields are meaningful; input mode and status stay 0.
    const std::uint32_t hints[5] = {functionsGiven | decorationsGiven, moveOnly, borderAndTitle, 0, 0};
    const auto id = std::uint32_t(window->winId());
    // Replaces any earlier hints. The property's type is the hints atom itself, five 32-bit values
    // long.
    xcb_change_property(x, XCB_PROP_MODE_REPLACE, id, hintsAtom, hintsAtom, 32, 5, hints);
    xcb_flush(x);
}

} // namespace X11Window
