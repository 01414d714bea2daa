#include "views/shared/PopoverPlacement.h"

#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace marlox {

namespace {

// The start of a span `length` long kept within [low, high] as far as it fits, its low end
// first when it does not.
int within(int start, int length, int low, int high)
{
    return std::max(low, std::min(start, high + 1 - length));
}

} // namespace

QPoint popoverUnder(QSize size, const QRect &anchor, const QRect &room)
{
    const int x = within(anchor.left(), size.width(), room.left(), room.right());
    const int below = room.bottom() - anchor.bottom();
    const int above = anchor.top() - room.top();
    int y = anchor.bottom() + 1;
    if (size.height() > below && (size.height() <= above || above > below))
        y = std::max(room.top(), anchor.top() - size.height());
    return {x, y};
}

QPoint popoverBeside(QSize size, const QRect &anchor, const QRect &room)
{
    const int x = within(anchor.right() + 1, size.width(), room.left(), room.right());
    return {x, within(anchor.top(), size.height(), room.top(), room.bottom())};
}

QPoint menuOrigin(QSize size, QPoint at, const QRect &room)
{
    const auto turned = [](int start, int length, int low, int high) {
        if (start + length - 1 <= high)
            return start;
        // Turned to the other side of the click when it fits there.
        return start - length >= low ? start - length : within(start, length, low, high);
    };
    return {turned(at.x(), size.width(), room.left(), room.right()),
            turned(at.y(), size.height(), room.top(), room.bottom())};
}

QRect roomOf(const QWidget &area)
{
    QRect room(area.mapToGlobal(QPoint(0, 0)), area.size());
    room &= area.window()->frameGeometry();
    if (const QScreen *screen = area.screen())
        room &= screen->availableGeometry();
    return room;
}

} // namespace marlox
