#include "views/shared/RowsAtWidth.h"

#include <QEvent>
#include <QListView>
#include <QResizeEvent>

namespace marlox {

namespace {

class RemeasureOnNewWidth : public QObject {
public:
    explicit RemeasureOnNewWidth(QListView &list) : QObject(&list), m_list(list) {}

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The viewport has its new size when told; the list's own handling follows, so
        // its scroll range is set from rows already measured at this width.
        if (event->type() == QEvent::Resize) {
            const auto *resize = static_cast<QResizeEvent *>(event);
            if (resize->size().width() != resize->oldSize().width() && m_list.model())
                m_list.doItemsLayout();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QListView &m_list;
};

} // namespace

void measureRowsAtEveryWidth(QListView &list)
{
    list.setResizeMode(QListView::Adjust);
    list.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list.viewport()->installEventFilter(new RemeasureOnNewWidth(list));
}

} // namespace marlox
