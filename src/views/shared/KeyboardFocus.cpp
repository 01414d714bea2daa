#include "views/shared/KeyboardFocus.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QPointer>
#include <QWidget>

#include <utility>

namespace marlox {

namespace {

const char kHome[] = "marloxFocusHome";

// The nearest area around `lost` that is marked and can take the keyboard now.
QWidget *homeOf(const QWidget *lost)
{
    for (QWidget *up = lost->parentWidget(); up; up = up->parentWidget()) {
        if (up->property(kHome).toBool() && up->isVisible() && up->isEnabled())
            return up;
        if (up->isWindow())
            break;
    }
    return nullptr;
}

bool inside(const QWidget *area, const QWidget *widget)
{
    return widget && (widget == area || area->isAncestorOf(widget));
}

class Keeper : public QObject {
public:
    explicit Keeper(QObject *parent) : QObject(parent)
    {
        connect(qApp, &QApplication::focusChanged, this, &Keeper::follow);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Polished once, before the widget first shows: after its own set-up.
        if (event->type() == QEvent::Polish) {
            if (auto *button = qobject_cast<QAbstractButton *>(watched); button && button->focusPolicy() == Qt::StrongFocus)
                button->setFocusPolicy(Qt::TabFocus);
        }
        // Delivered just before the change is announced.
        if (event->type() == QEvent::FocusIn)
            m_reason = static_cast<QFocusEvent *>(event)->reason();
        if (event->type() == QEvent::MouseButtonPress)
            keepThroughButtonPress(watched);
        return false;
    }

private:
    // Qt hands the focus of a press on a control that refuses it to the nearest control
    // around it that takes clicks: the scroll area a pane's buttons stand in, the list a
    // row's Terminate stands in. It does so just before the press reaches the control, so
    // the press tells whether the move was a button's; then the keyboard goes back.
    void keepThroughButtonPress(QObject *pressed)
    {
        const MovedByClick moved = std::exchange(m_movedByClick, {});
        auto *button = qobject_cast<QAbstractButton *>(pressed);
        if (!button || (button->focusPolicy() & Qt::ClickFocus) || !moved.from || !moved.to)
            return;
        if (QApplication::focusWidget() != moved.to || !moved.to->isAncestorOf(button))
            return;
        if (moved.from->isVisible() && moved.from->isEnabled())
            moved.from->setFocus(Qt::OtherFocusReason);
    }

    void follow(QWidget *old, QWidget *now)
    {
        m_movedByClick = m_reason == Qt::MouseFocusReason ? MovedByClick{old, now} : MovedByClick{};
        if (!old)
            return;
        // Qt moves the keyboard on by itself only from a control that went away: from one
        // hidden or turned off to the window's next control in line, as Tab would (a
        // control the program gives the keyboard to is its own choice), and from one
        // deleted to nothing, while the window stays active.
        const bool tabbedAway = (m_reason == Qt::TabFocusReason || m_reason == Qt::BacktabFocusReason)
            && (!old->isVisible() || !old->isEnabled());
        const bool gone = now ? tabbedAway : QApplication::activeWindow() == old->window();
        if (!gone)
            return;
        QWidget *home = homeOf(old);
        if (!home || inside(home, now))
            return;
        // On the next turn, once whatever took the control away has done its work, and only
        // when nothing else has placed the keyboard meanwhile.
        const QPointer<QWidget> target(home);
        const QPointer<QWidget> given(now);
        QMetaObject::invokeMethod(
            this,
            [target, given, wasNowhere = now == nullptr] {
                QWidget *focus = QApplication::focusWidget();
                const bool untouched = wasNowhere ? focus == nullptr : focus == given.data();
                if (target && untouched && target->isVisible() && target->isEnabled())
                    target->setFocus(Qt::OtherFocusReason);
            },
            Qt::QueuedConnection);
    }

    struct MovedByClick {
        QPointer<QWidget> from;
        QPointer<QWidget> to;
    };

    Qt::FocusReason m_reason = Qt::OtherFocusReason;
    MovedByClick m_movedByClick;
};

} // namespace

void KeyboardFocus::install()
{
    static QPointer<QObject> keeper;
    if (keeper)
        return;
    keeper = new Keeper(qApp);
    qApp->installEventFilter(keeper);
}

void KeyboardFocus::markHome(QWidget *area)
{
    area->setProperty(kHome, true);
}

} // namespace marlox
