#include "dialogs/placement.h"

#include <algorithm>

namespace kelbo {

namespace {

// Keeps a length `size` that starts at `start` within [first, first + room); one longer
// than the room starts at `first`.
int Within(int start, int size, int first, int room)
{
    return std::max(first, std::min(start, first + room - size));
}

// The start of a length `size` in the middle of [first, first + room).
int Middle(int size, int first, int room)
{
    return first + std::max(0, (room - size) / 2);
}

} // namespace

QPoint PlaceWindow(const PlacementInput &in)
{
    const QSize outer = in.client.grownBy(in.frame);
    const QRect work = in.workArea & in.screen;
    if (work.isEmpty())
        return {Middle(outer.width(), in.screen.x(), in.screen.width()),
                Middle(outer.height(), in.screen.y(), in.screen.height())};
    if (!in.centre)
        return {Middle(outer.width(), work.x(), work.width()), Middle(outer.height(), work.y(), work.height())};
    return {Within(in.centre->x() - outer.width() / 2, outer.width(), work.x(), work.width()),
            Within(in.centre->y() - outer.height() / 2, outer.height(), work.y(), work.height())};
}

} // namespace kelbo
