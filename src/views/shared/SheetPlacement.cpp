#include "views/shared/SheetPlacement.h"

#include <QApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QEvent>
#include <QPointer>
#include <QResizeEvent>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <utility>

namespace marlox {

namespace {

// Title heights the window manager's buttons, the window's symbol and the padding take
// beside a title.
constexpr int kTitleBarButtonRoom = 5;

// The frame the window manager puts around `window`. Just after showing it may not have
// told it yet; the frame of `standIn`, the window a sheet opens over, stands in for it.
QMargins frameMargins(const QWidget &window, const QWidget *standIn)
{
    const auto marginsOf = [](const QWidget &of) {
        const QRect inner = of.geometry();
        const QRect outer = of.frameGeometry();
        return QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                        outer.bottom() - inner.bottom());
    };
    const QMargins own = marginsOf(window);
    return own.isNull() && standIn ? marginsOf(*standIn) : own;
}

// The window a sheet opens over: its parent's.
const QWidget *windowUnder(const QWidget &sheet)
{
    return sheet.parentWidget() ? sheet.parentWidget()->window() : nullptr;
}

// The room for a sheet: over its parent's window, or the screen's free area without one.
QRect roomFor(const QWidget &sheet)
{
    if (const QWidget *window = windowUnder(sheet))
        return roomOverWindow(*window);
    const QScreen *screen = sheet.screen();
    return screen ? screen->availableGeometry() : QRect();
}

// The top of a frame `height` high that starts at `top`, moved as little as keeps it
// inside `room` (to the room's top when it is taller).
int topInside(int top, int height, const QRect &room)
{
    return std::clamp(top, room.top(), std::max(room.top(), room.bottom() + 1 - height));
}

class SheetPlacement : public QObject {
public:
    SheetPlacement(QDialog &sheet, QWidget &window) : QObject(&sheet), m_sheet(&sheet), m_window(&window)
    {
        sheet.installEventFilter(this);
        window.installEventFilter(this);
    }

    const QWidget *window() const { return m_window; }
    void centreWhenNextGrown() { m_centreWhenGrown = true; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        const bool windowChanged = watched == m_window && (type == QEvent::Move || type == QEvent::Resize);
        if (windowChanged || (watched == m_sheet && type == QEvent::Show))
            place(Axes::both);
        // The window manager may frame the sheet only after it was placed, its title bar
        // then sitting above the window: such a sheet is placed again.
        else if (watched == m_sheet && type == QEvent::Move && startsAboveItsRoom())
            place(Axes::both);
        // A sheet that grows keeps its top as far as it can: centring it again vertically
        // would move the rows under the user's pointer.
        else if (watched == m_sheet && type == QEvent::Resize) {
            const auto *resize = static_cast<QResizeEvent *>(event);
            const bool grown = resize->size().height() > resize->oldSize().height();
            place(grown && std::exchange(m_centreWhenGrown, false) ? Axes::both : Axes::horizontal);
        }
        return false;
    }

private:
    enum class Axes { horizontal, both };

    // Only the title bar is checked: a sheet the user drags lower stays where it is put.
    bool startsAboveItsRoom() const
    {
        if (!m_sheet || !m_window || !m_sheet->isVisible())
            return false;
        const QMargins margins = frameMargins(*m_sheet, m_window);
        return m_sheet->geometry().top() - margins.top() < roomOverWindow(*m_window).top();
    }

    void place(Axes axes)
    {
        if (!m_sheet || !m_window || !m_sheet->isVisible())
            return;
        const QRect window = m_window->frameGeometry();
        const QMargins margins = frameMargins(*m_sheet, m_window);
        const QSize size = m_sheet->size().grownBy(margins);
        const QPoint now = m_sheet->geometry().topLeft() - QPoint(margins.left(), margins.top());
        int x = window.left() + (window.width() - size.width()) / 2;
        int y = axes == Axes::both ? window.top() + std::max(0, (window.height() - size.height()) / 2) : now.y();
        if (const QScreen *screen = m_window->screen()) {
            const QRect free = screen->availableGeometry();
            x = std::clamp(x, free.left(), std::max(free.left(), free.right() + 1 - size.width()));
        }
        y = topInside(y, size.height(), roomOverWindow(*m_window));
        if (now != QPoint(x, y))
            m_sheet->move(x, y);
    }

    // A widget, not a dialog: events still reach the filter while the sheet is destroyed,
    // when it is no longer a dialog, and comparing through a dialog pointer would cast it.
    QPointer<QWidget> m_sheet;
    QPointer<QWidget> m_window;
    bool m_centreWhenGrown = false;
};

SheetPlacement *placementOf(const QWidget &sheet)
{
    for (QObject *child : sheet.children()) {
        if (auto *placement = dynamic_cast<SheetPlacement *>(child))
            return placement;
    }
    return nullptr;
}

} // namespace

void keepOverWindow(QDialog &sheet, QWidget &window)
{
    new SheetPlacement(sheet, window);
}

const QWidget *windowKeptUnder(const QWidget &sheet)
{
    const SheetPlacement *placement = placementOf(sheet);
    return placement ? placement->window() : nullptr;
}

void centreWhenNextGrown(QWidget &sheet)
{
    if (SheetPlacement *placement = placementOf(sheet))
        placement->centreWhenNextGrown();
}

QRect roomOverWindow(const QWidget &window)
{
    const QRect frame = window.frameGeometry();
    const QScreen *screen = window.screen();
    if (!screen)
        return frame;
    const QRect shown = frame.intersected(screen->availableGeometry());
    // A window wholly off its screen leaves the screen to its sheets.
    return shown.isEmpty() ? screen->availableGeometry() : shown;
}

int tallestSheetHeight(const QWidget &sheet)
{
    const QRect room = roomFor(sheet);
    if (room.isEmpty())
        return QWIDGETSIZE_MAX;
    const QMargins margins = frameMargins(sheet, windowUnder(sheet));
    return room.height() - margins.top() - margins.bottom();
}

void keepInsideRoom(QWidget &sheet)
{
    const QRect room = roomFor(sheet);
    if (!sheet.isVisible() || room.isEmpty())
        return;
    const QMargins margins = frameMargins(sheet, windowUnder(sheet));
    const QPoint now = sheet.geometry().topLeft() - QPoint(margins.left(), margins.top());
    const int top = topInside(now.y(), sheet.height() + margins.top() + margins.bottom(), room);
    if (top != now.y())
        sheet.move(now.x(), top);
}

int titleBarWidth(const QWidget &window)
{
    QFont font = QApplication::font();
    font.setBold(true);
    const QFontMetrics metrics(font);
    // The buttons and the window's symbol take about a title's height each, with padding.
    return metrics.horizontalAdvance(window.windowTitle()) + kTitleBarButtonRoom * metrics.height();
}

} // namespace marlox
