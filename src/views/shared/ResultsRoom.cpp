/*
 * Marks item views as showing results and measures the height they lack. markResults() sets a
 * property on the view and attaches a watcher, which notifies the view's ancestors when the view
 * shows or hides or its scroll range changes. The event carries no figure: a receiver asks
 * resultsLack(), which returns the largest lack among the marked views of an area.
 */
#include "views/shared/ResultsRoom.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QScrollBar>

#include <algorithm>
#include <limits>

namespace marlox {

namespace {

const char kShowsResults[] = "marloxShowsResults";

void announce(QWidget *view)
{
    for (QWidget *ancestor = view->parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
        // Each ancestor gets its own event, handled before the loop goes on; Qt does not pass a
        // custom event up to parents by itself.
        QEvent changed(resultsRoomChanged());
        QCoreApplication::sendEvent(ancestor, &changed);
    }
}

// Tells the ancestors when the list shows or hides; its scroll bar's range tells them when
// its rows or its height change.
class ResultsWatch : public QObject {
public:
    explicit ResultsWatch(QAbstractItemView *view) : QObject(view), m_view(view)
    {
        view->installEventFilter(this);
        connect(view->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { announce(m_view); });
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_view && (event->type() == QEvent::Show || event->type() == QEvent::Hide))
            announce(m_view);
        return QObject::eventFilter(watched, event);
    }

private:
    QAbstractItemView *m_view;
};

int lackOf(const QAbstractItemView &view)
{
    const QScrollBar *bar = view.verticalScrollBar();
    const int height = view.viewport()->height();
    // Scrolled by rows, 5 rows out of view with 10 to a page in a viewport 200 high make 5 * 200 /
    // 10 = 100.
    if (bar->maximum() > 0) {
        if (view.verticalScrollMode() == QAbstractItemView::ScrollPerPixel)
            return bar->maximum();
        // Scrolled by rows: the rows out of view at the height of those in it.
        return bar->maximum() * height / std::max(1, bar->pageStep());
    }
    const QAbstractItemModel *model = view.model();
    const int rows = model ? model->rowCount(view.rootIndex()) : 0;
    if (rows == 0)
        return -height;
    // A last row ending at 79 in a viewport 200 high gives 79 + 1 - 200 = -120, so 120 are free.
    const QRect last = view.visualRect(model->index(rows - 1, 0, view.rootIndex()));
    return last.isValid() ? last.bottom() + 1 - height : 0;
}

} // namespace

void markResults(QAbstractItemView *view)
{
    view->setProperty(kShowsResults, true);
    new ResultsWatch(view);
}

std::optional<int> resultsLack(const QWidget *area)
{
    if (!area)
        return std::nullopt;
    std::optional<int> lack;
    const auto views = area->findChildren<QAbstractItemView *>();
    for (const QAbstractItemView *view : views) {
        if (view->property(kShowsResults).toBool() && view->isVisibleTo(area))
            lack = std::max(lack.value_or(std::numeric_limits<int>::min()), lackOf(*view));
    }
    return lack;
}

QEvent::Type resultsRoomChanged()
{
    // Registered once and kept, as each registration would yield a different type.
    static const auto type = QEvent::Type(QEvent::registerEventType());
    return type;
}

} // namespace marlox
