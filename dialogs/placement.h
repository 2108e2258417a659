#pragma once
// Where a window goes on the screen, worked out from what the window system reports;
// while a window manager is starting, that may be incomplete.

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <optional>

namespace kelbo {

struct PlacementInput {
    QRect screen;   // the whole screen, in desktop coordinates
    QRect workArea; // the screen less the desktop's panels; empty while no window manager has said
    QMargins frame; // the window manager's frame around the client area; null while not known
    QSize client;   // the window's client area
    // The point the window's own rule centres it on; the middle of the work area when not given.
    std::optional<QPoint> centre;
};

// The top left of the window's frame. Where the work area is known: centred on `centre`
// (or in the work area) and kept within the work area, so that the title bar is on the
// screen; a window larger than the area starts at its top left. While the work area is
// empty or lies off the screen: centred on the whole screen, whatever `centre` says.
QPoint PlaceWindow(const PlacementInput &in);

} // namespace kelbo
