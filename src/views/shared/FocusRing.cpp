#include "views/shared/FocusRing.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QEvent>
#include <QPainter>

namespace marlox {

namespace {

constexpr qreal kWidth = 2;

// The one ring there is. It lives inside the control it marks, so it goes when that
// control goes; the next control to take the keyboard gets a new one.
QPointer<FocusRing> &theRing()
{
    static QPointer<FocusRing> ring;
    return ring;
}

} // namespace

FocusRing::FocusRing(QWidget *control) : QWidget(control)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
}

void FocusRing::install()
{
    static QPointer<QObject> tracker;
    if (tracker)
        return;
    tracker = new QObject(qApp);
    connect(qApp, &QApplication::focusChanged, tracker, [](QWidget *, QWidget *now) { follow(now); });
    follow(QApplication::focusWidget());
}

bool FocusRing::marks(const QWidget *control)
{
    // A popup's list (a combo box's choices, a completion list) is all the keyboard has
    // while it is open, and shows its current row in the selection colour.
    return qobject_cast<const QAbstractItemView *>(control) != nullptr && control->window()->windowType() != Qt::Popup;
}

void FocusRing::follow(QWidget *focus)
{
    QPointer<FocusRing> &ring = theRing();
    if (ring && ring->parentWidget())
        ring->parentWidget()->removeEventFilter(ring);
    if (!marks(focus)) {
        if (ring)
            ring->hide();
        return;
    }
    if (!ring)
        ring = new FocusRing(focus);
    else if (ring->parentWidget() != focus)
        ring->setParent(focus);
    focus->installEventFilter(ring);
    ring->setGeometry(focus->rect());
    ring->raise();
    ring->show();
}

bool FocusRing::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget()) {
        if (event->type() == QEvent::Resize)
            setGeometry(parentWidget()->rect());
        else if (event->type() == QEvent::ChildAdded)
            raise(); // over an editor or overlay opened in the view since
    }
    return QWidget::eventFilter(watched, event);
}

void FocusRing::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(palette().color(QPalette::Active, QPalette::Highlight), kWidth));
    const qreal inset = kWidth / 2;
    painter.drawRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset));
}

} // namespace marlox
