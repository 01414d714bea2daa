#pragma once

#include <QScrollArea>

namespace marlox {

// A scroll area as large as its content asks, up to its own maximum size, that scrolls
// only what does not fit, in the directions it is made for: a failure message of a few
// lines reads whole and only a long one scrolls, a line of code wider than the
// conversation scrolls sideways under it, a pane's rows open without a scroll bar and
// scroll only when more come than it opened for. Across the directions it does not scroll
// it is as large as the content needs, and it takes a scroll bar's room only while there
// is something to scroll.
class FittedScroll : public QScrollArea {
    Q_OBJECT

public:
    // How high it is while it scrolls down: as high as its content needs at its width, up
    // to its maximum (a message that reads whole), or as high as its host makes it, never
    // lower than its content's least height (a pane of rows that asks for their room).
    enum class Height { ofContent, atLeastContentsLeast };

    FittedScroll(QWidget *content, Qt::Orientations scrolls, QWidget *parent = nullptr,
                 Height height = Height::ofContent);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    bool scrollsDown() const { return m_scrolls.testFlag(Qt::Vertical); }
    bool scrollsSideways() const { return m_scrolls.testFlag(Qt::Horizontal); }
    // The height the content needs at the area's `width`, with a sideways bar's room when
    // it is wider.
    int neededHeight(int width) const;
    // A line that only scrolls sideways is exactly as high as it needs at its width.
    void fitLineHeight();

    Qt::Orientations m_scrolls;
    Height m_height;
};

} // namespace marlox
