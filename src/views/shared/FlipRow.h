#pragma once

#include <QWidget>

#include <initializer_list>

class QBoxLayout;
class QSpacerItem;

namespace marlox {

// Its items on one line, leading-aligned, while that line fits the offered width;
// stacked one above the other otherwise. The line's width is measured at the items'
// natural sizes, so an item that is itself a FlipRow counts with its one-line width.
// Hidden items take no room. Items never shrink below their own minimum: a nested
// FlipRow may stack, other items keep their natural size. An item that ignores its
// natural width (horizontal policy Ignored, such as a text shortened to its room) takes
// what the line leaves and never makes it stack.
class FlipRow : public QWidget {
    Q_OBJECT

public:
    // Where the last item sits while the row is one line: after the others, or at the
    // trailing edge.
    enum class LastItem { leading, atEnd };

    FlipRow(std::initializer_list<QWidget *> items, int lineSpacing, int stackSpacing,
            LastItem last = LastItem::leading, QWidget *parent = nullptr);

    bool isStacked() const { return m_stacked; }
    // The width the items need on one line.
    int lineWidth() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QList<QWidget *> shownItems() const;
    void arrange(int width);

    QList<QWidget *> m_items;
    QBoxLayout *m_layout;
    QSpacerItem *m_push = nullptr;
    int m_lineSpacing;
    int m_stackSpacing;
    bool m_stacked = false;
};

} // namespace marlox
