#pragma once

#include <QMargins>

#include <cstdint>

class QWidget;
struct xcb_connection_t;

// The few X11 window properties that Qt cannot express. Each does nothing on other platforms.
namespace X11Window {

// The application's X connection; null when it does not run on X11.
xcb_connection_t* connection();

// The atom of the name, 0 when it cannot be had.
std::uint32_t atom(xcb_connection_t* connection, const char* name);

// Whether a window manager runs, which will frame the program's windows once they are mapped.
bool hasWindowManager();

// The frame that the window manager will draw around the window, asked of it before the window
// is mapped; null when no window manager answers within a moment. Creates the native window when
// needed.
QMargins requestFrame(QWidget* window);

// Asks the window manager for a border and a title bar without buttons, and for moving as the
// only action: no close, minimise, maximise or resize. Creates the native window when needed;
// call it before the window is shown.
void setTitleBarOnly(QWidget* window);

} // namespace X11Window
