#include "views/shared/FlipRow.h"

#include <QApplication>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace marlox;

namespace {

// An item of a known natural size.
class Box : public QWidget {
public:
    Box(int width, int height) : m_size(width, height) {}
    QSize sizeHint() const override { return m_size; }

private:
    QSize m_size;
};

// The row inside a window of the given width, laid out as the window would.
struct Hosted {
    explicit Hosted(FlipRow *row) : row(row)
    {
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(row);
        layout->addStretch(1);
        window.show();
    }
    void setWidth(int width)
    {
        window.resize(width, 300);
        QApplication::processEvents();
        window.layout()->activate();
        QApplication::processEvents();
    }
    QWidget window;
    FlipRow *row;
};

TEST(FlipRow, OneLineWhileItFitsStackedBelow)
{
    auto *a = new Box(100, 20);
    auto *b = new Box(60, 30);
    Hosted host(new FlipRow({a, b}, 8, 9));
    EXPECT_EQ(host.row->lineWidth(), 168);

    struct Case {
        int width;
        bool stacked;
        int height;
    };
    for (const Case &c : QList<Case>{{168, false, 30}, {400, false, 30}, {167, true, 20 + 9 + 30}, {100, true, 59}}) {
        host.setWidth(c.width);
        EXPECT_EQ(host.row->isStacked(), c.stacked) << c.width;
        EXPECT_EQ(host.row->heightForWidth(c.width), c.height) << c.width;
        // Leading-aligned at their natural sizes either way.
        EXPECT_EQ(a->geometry(), QRect(0, c.stacked ? 0 : 5, 100, 20)) << c.width;
        EXPECT_EQ(b->geometry(), c.stacked ? QRect(0, 29, 60, 30) : QRect(108, 0, 60, 30)) << c.width;
    }
}

TEST(FlipRow, AHiddenItemTakesNoRoomAndShowingItCanStackTheRow)
{
    auto *a = new Box(100, 20);
    auto *b = new Box(60, 20);
    Hosted host(new FlipRow({a, b}, 8, 9));
    b->hide();
    host.setWidth(120);
    EXPECT_EQ(host.row->lineWidth(), 100);
    EXPECT_FALSE(host.row->isStacked());
    b->show();
    QApplication::processEvents();
    EXPECT_TRUE(host.row->isStacked());
}

TEST(FlipRow, TheLastItemAtTheEndOnOneLineAndUnderTheOthersWhenStacked)
{
    auto *a = new Box(100, 20);
    auto *b = new Box(60, 20);
    Hosted host(new FlipRow({a, b}, 12, 8, FlipRow::LastItem::atEnd));
    host.setWidth(400);
    EXPECT_EQ(b->geometry(), QRect(340, 0, 60, 20));
    host.setWidth(150);
    EXPECT_EQ(b->geometry(), QRect(0, 28, 60, 20));
}

// A nested row stacks first when the outer one has already gone to two lines.
TEST(FlipRow, NestedRowsFlipFromTheOutsideIn)
{
    auto *a = new Box(100, 20);
    auto *b = new Box(80, 20);
    auto *c = new Box(80, 20);
    auto *inner = new FlipRow({b, c}, 8, 9);
    Hosted host(new FlipRow({a, inner}, 8, 9));
    EXPECT_EQ(host.row->lineWidth(), 100 + 8 + 168);
    EXPECT_EQ(host.row->minimumSizeHint().width(), 100);

    host.setWidth(276);
    EXPECT_FALSE(host.row->isStacked());
    host.setWidth(200);
    EXPECT_TRUE(host.row->isStacked());
    EXPECT_FALSE(inner->isStacked());
    EXPECT_EQ(host.row->heightForWidth(200), 20 + 9 + 20);
    host.setWidth(120);
    EXPECT_TRUE(inner->isStacked());
    EXPECT_EQ(host.row->heightForWidth(120), 20 + 9 + 20 + 9 + 20);
    EXPECT_EQ(c->mapTo(&host.window, QPoint(0, 0)), QPoint(0, 58));
}

} // namespace

// A text shortened to its room sits between the others and takes what the line leaves,
// and however long it is it never makes the line stack; the last item stays at the end.
TEST(FlipRow, AnItemThatIgnoresItsWidthTakesWhatTheLineLeaves)
{
    auto *first = new Box(100, 20);
    auto *note = new Box(900, 20);
    note->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto *last = new Box(60, 20);
    Hosted host(new FlipRow({first, note, last}, 12, 8, FlipRow::LastItem::atEnd));
    EXPECT_EQ(host.row->lineWidth(), 100 + 60 + 2 * 12);
    host.setWidth(400);
    EXPECT_FALSE(host.row->isStacked());
    EXPECT_EQ(host.row->height(), 20);
    EXPECT_EQ(note->geometry().left(), 112);
    EXPECT_EQ(note->geometry().right() + 1 + 12, last->geometry().left());
    EXPECT_EQ(last->geometry().right() + 1, 400);

    note->hide();
    QApplication::processEvents();
    host.setWidth(400);
    EXPECT_EQ(last->geometry().right() + 1, 400) << "the last item at the end without the note too";
}
