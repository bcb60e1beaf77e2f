#include "Platform/X11Window.h"

#include <QGuiApplication>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace X11Window {

xcb_connection_t* connection()
{
    auto* app = qGuiApp;
    if (!app)
        return nullptr;
    auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

std::uint32_t atom(xcb_connection_t* connection, const char* name)
{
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
    const bool running = reply && reply->type == XCB_ATOM_WINDOW && xcb_get_property_value_length(reply) == 4;
    std::free(reply);
    return running;
}

void setTitleBarOnly(QWidget* window)
{
    xcb_connection_t* x = connection();
    if (!x)
        return;
    const std::uint32_t hintsAtom = atom(x, "_MOTIF_WM_HINTS");
    if (!hintsAtom)
        return;
    // The Motif hints: flags, functions, decorations, input mode, status.
    constexpr std::uint32_t functionsGiven = 1, decorationsGiven = 2;
    constexpr std::uint32_t moveOnly = 4;
    constexpr std::uint32_t borderAndTitle = 2 | 8;
    const std::uint32_t hints[5] = {functionsGiven | decorationsGiven, moveOnly, borderAndTitle, 0, 0};
    const auto id = std::uint32_t(window->winId());
    xcb_change_property(x, XCB_PROP_MODE_REPLACE, id, hintsAtom, hintsAtom, 32, 5, hints);
    xcb_flush(x);
}

} // namespace X11Window
