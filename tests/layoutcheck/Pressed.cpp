#include "layoutcheck/Measures.h"
#include "layoutcheck/Rules.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>

namespace marlox::layoutcheck {

namespace {

// The window a widget's window opens over (a sheet's), else its own: the frame that stays
// put while a sheet over it grows, shrinks or moves.
const QWidget *anchorOf(const QWidget *widget)
{
    const QWidget *window = widget->window();
    return window->parentWidget() ? window->parentWidget()->window() : window;
}

// Where a widget stands among its window's widgets: each ancestor's object name, or its
// class and its place among its parent's children of that class. A control built again in
// the same place of a screen rebuilt has the same path.
QString pathOf(const QWidget *widget)
{
    QStringList steps;
    for (const QWidget *step = widget; step && !step->isWindow(); step = step->parentWidget()) {
        if (!step->objectName().isEmpty()) {
            steps.prepend(step->objectName());
            continue;
        }
        int place = 0;
        const QObjectList siblings = step->parentWidget()->children();
        for (const QObject *sibling : siblings) {
            if (sibling == step)
                break;
            if (sibling->metaObject() == step->metaObject())
                ++place;
        }
        steps.prepend(QStringLiteral("%1[%2]").arg(QString::fromLatin1(step->metaObject()->className())).arg(place));
    }
    return steps.join(u'/');
}

// The last press of the pointer's main button, for as long as the pointer rests where it
// pressed and nothing but that press has changed the screen: a key, a wheel turn or a move
// of the pointer makes what follows the user's doing, not the press's.
class PressWatch : public QObject {
public:
    struct Press {
        QPointer<QWidget> widget;
        QPointer<QWidget> window;
        QString path;       // of the widget, for the one built again in its place
        QPoint at;          // on the screen
        QPoint topLeft;     // of the widget, on the screen
        QRect anchorFrame;  // of the window it opens over, on the screen
        quint64 timestamp = 0;
    };

    const Press &press() const { return m_press; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            const auto *mouse = static_cast<const QMouseEvent *>(event);
            auto *widget = qobject_cast<QWidget *>(watched);
            // A press the widget ignores travels to its parents: the first receiver is
            // the widget under the pointer.
            const bool sameEvent = m_press.widget && m_press.timestamp == mouse->timestamp()
                && m_press.at == mouse->globalPosition().toPoint();
            if (widget && mouse->button() == Qt::LeftButton && !sameEvent) {
                m_press = {widget,
                           widget->window(),
                           pathOf(widget),
                           mouse->globalPosition().toPoint(),
                           widget->mapToGlobal(QPoint(0, 0)),
                           anchorOf(widget)->frameGeometry(),
                           mouse->timestamp()};
            }
            break;
        }
        case QEvent::MouseMove:
            if (static_cast<const QMouseEvent *>(event)->globalPosition().toPoint() != m_press.at)
                m_press = {};
            break;
        case QEvent::KeyPress:
        case QEvent::Wheel:
            m_press = {};
            break;
        default:
            break;
        }
        return false;
    }

private:
    Press m_press;
};

PressWatch *pressWatch = nullptr;

// Every program that links the check watches the pointer from its start: a press made
// before the first check counts.
void watchPresses()
{
    pressWatch = new PressWatch;
    QCoreApplication::instance()->installEventFilter(pressWatch);
}

// The control the pointer pressed while it stays in its window (shown, or hidden for one
// that took its place), else the one built again in its place.
const QWidget *pressedNow(const PressWatch::Press &press)
{
    if (!press.window)
        return nullptr;
    if (press.widget && press.widget->window() == press.window)
        return press.widget;
    const QWidget *found = nullptr;
    const auto widgets = press.window->findChildren<QWidget *>();
    for (const QWidget *widget : widgets) {
        if (widget->isVisible() && pathOf(widget) == press.path) {
            if (found)
                return nullptr; // not one in its place
            found = widget;
        }
    }
    return found;
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(watchPresses)

namespace pressed {

// The control the pointer pressed that no longer stands where it was pressed, while the
// pointer rests there and the window keeps its place: a second click where the user aimed
// lands on something else. A control that hides (one that swaps with another in its place)
// is not under the pointer to be missed.
void lookAtWindow(QWidget *window, Findings &found)
{
    if (!pressWatch)
        return;
    const PressWatch::Press &press = pressWatch->press();
    const QWidget *widget = pressedNow(press);
    if (!widget || widget->window() != window || !widget->isVisible()
        || anchorOf(widget)->frameGeometry() != press.anchorFrame)
        return;
    const QPoint moved = widget->mapToGlobal(QPoint(0, 0)) - press.topLeft;
    if (moved.isNull())
        return;
    found.about(widget, QStringLiteral("moved %1 px %2%3 from under the pointer that pressed it")
                            .arg(std::abs(moved.y()))
                            .arg(moved.y() >= 0 ? QStringLiteral("down") : QStringLiteral("up"))
                            .arg(moved.x() == 0 ? QString() : QStringLiteral(" and %1 px sideways").arg(std::abs(moved.x()))));
}

} // namespace pressed

} // namespace marlox::layoutcheck
