#include "views/shared/SheetPlacement.h"

#include <QDialog>
#include <QEvent>
#include <QPointer>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace marlox {

namespace {

class SheetPlacement : public QObject {
public:
    SheetPlacement(QDialog &sheet, QWidget &window) : QObject(&sheet), m_sheet(&sheet), m_window(&window)
    {
        sheet.installEventFilter(this);
        window.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        const bool windowChanged = watched == m_window && (type == QEvent::Move || type == QEvent::Resize);
        if (windowChanged || (watched == m_sheet && type == QEvent::Show))
            place(Axes::both);
        // A sheet that grows keeps its height on the screen itself: centring it again
        // vertically would undo that.
        else if (watched == m_sheet && type == QEvent::Resize)
            place(Axes::horizontal);
        return false;
    }

private:
    enum class Axes { horizontal, both };

    void place(Axes axes)
    {
        if (!m_sheet || !m_window || !m_sheet->isVisible())
            return;
        const QRect window = m_window->frameGeometry();
        const QSize size = m_sheet->frameGeometry().size();
        int x = window.left() + (window.width() - size.width()) / 2;
        int y = window.top() + std::max(0, (window.height() - size.height()) / 2);
        if (const QScreen *screen = m_window->screen()) {
            const QRect room = screen->availableGeometry();
            x = std::clamp(x, room.left(), std::max(room.left(), room.right() + 1 - size.width()));
            y = std::clamp(y, room.top(), std::max(room.top(), room.bottom() + 1 - size.height()));
        }
        if (axes == Axes::horizontal)
            y = m_sheet->frameGeometry().top();
        if (m_sheet->frameGeometry().topLeft() != QPoint(x, y))
            m_sheet->move(x, y);
    }

    // A widget, not a dialog: events still reach the filter while the sheet is destroyed,
    // when it is no longer a dialog, and comparing through a dialog pointer would cast it.
    QPointer<QWidget> m_sheet;
    QPointer<QWidget> m_window;
};

} // namespace

void keepOverWindow(QDialog &sheet, QWidget &window)
{
    new SheetPlacement(sheet, window);
}

} // namespace marlox
