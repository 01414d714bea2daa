#pragma once

#include <QWidget>

#include <initializer_list>

class QBoxLayout;

namespace marlox {

// Its items on one line, leading-aligned, while that line fits the offered width;
// stacked one above the other otherwise. The line's width is measured at the items'
// natural sizes, so an item that is itself a FlipRow counts with its one-line width.
// Its height follows its current arrangement rather than a height-for-width: a layout
// asks a widget's own layout for that, which knows nothing of the flip.
class FlipRow : public QWidget {
    Q_OBJECT

public:
    FlipRow(std::initializer_list<QWidget *> items, int lineSpacing, int stackSpacing, QWidget *parent = nullptr);

    bool isStacked() const { return m_stacked; }
    // The width the items need on one line.
    int lineWidth() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QList<QWidget *> shownItems() const;
    void arrange(int width);

    QList<QWidget *> m_items;
    QBoxLayout *m_layout;
    int m_lineSpacing;
    int m_stackSpacing;
    bool m_stacked = false;
};

} // namespace marlox
