/*
 * Checks the entity-relationship diagram at two levels: the ERLayout functions as plain
 * arithmetic, and the sheet that draws their result from a live session. The layout tests pass
 * invented tables, columns and keys and compare positions, sizes and links with worked-out
 * numbers. The sheet tests connect to SQLite or PostgreSQL, show the sheet, wait for its load to
 * end and then read its tables, positions and labels or send it mouse events. Loading is
 * asynchronous, so what the sheet shows may be read only after such a wait.
 */
#include "views/schema/ERDiagramSheet.h"

#include "session/TabTestSupport.h"
#include "support/RunTask.h"
#include "views/ViewTestSupport.h"
#include "views/schema/DesignerDriver.h"
#include "views/schema/ERLayout.h"
#include "views/schema/ERLinkLayer.h"
#include "views/schema/ERTableBox.h"
#include "views/shared/Fonts.h"

#include <QApplication>
#include <QComboBox>
#include <QGraphicsView>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace marlox;
using namespace marlox::test;
using marlox::viewtest::settle;

namespace {

// Tables share the schema "s" unless told otherwise, so a key's target equals the table of that
// name in the list.
TableRef table(const QString &name, const QString &schema = QStringLiteral("s"))
{
    return TableRef{schema, name, false};
}

// Makes c1 to cN. The layout tests care about how many there are, as each adds a row to its box;
// c1 is also the column keyTo uses by default.
QList<ColumnInfo> columnsNamed(int count)
{
    QList<ColumnInfo> columns;
    for (int i = 1; i <= count; ++i)
        columns.append(ColumnInfo{QStringLiteral("c%1").arg(i), QStringLiteral("int"), true, std::nullopt, std::nullopt, i});
    return columns;
}

ForeignKeyInfo keyTo(const TableRef &target, const QString &column = QStringLiteral("c1"))
{
    return ForeignKeyInfo{QStringLiteral("fk"), column, target, QStringLiteral("id")};
}

// Sends the event straight to the widget, so its effect can be read on the next line. A move
// reports no button of its own, as Qt expects, and the held ones travel in `buttons`; without them
// a move would not count as a drag.
void sendMouse(QWidget *target, QEvent::Type type, QPoint at, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, QPointF(at), QPointF(target->mapToGlobal(at)),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

} // namespace

// Tables are ordered by how often keys point at them, then by name, and dealt row by row into the
// grid.
TEST(ERLayout, GridDealsTheMostReferencedTablesFirst)
{
    // Given in reverse order of name, so a layout that kept the order of its input would fail.
    const QList<TableRef> tables{table("e"), table("d"), table("c"), table("b"), table("a")};
    ERColumns columns{{table("a"), columnsNamed(3)}};
    // b is referenced twice, e once: b first whatever its name, then e, then by name.
    const ERForeignKeys fks{{table("a"), {keyTo(table("b")), keyTo(table("e"))}}, {table("c"), {keyTo(table("b"))}}};
    const ERPositions positions = ERLayout::autoLayout(tables, columns, fks);
    // Order b, e, a, c, d over three grid columns.
    EXPECT_EQ(positions.value(table("b")), QPointF(30, 30));
    // Grid columns are 280 apart: a box of 220 and a gap of 60.
    EXPECT_EQ(positions.value(table("e")), QPointF(310, 30));
    EXPECT_EQ(positions.value(table("a")), QPointF(590, 30));
    // Below b: its top at 30, a title of 26, no rows, a foot of 8 and a gap of 40 make 104. Each
    // grid column stacks by itself: the taller a, in the first row too, does not push c or d down.
    EXPECT_EQ(positions.value(table("c")), QPointF(30, 30 + 26 + 0 + 8 + 40));
    EXPECT_EQ(positions.value(table("d")), QPointF(310, 104));

    // A first box of three columns puts the next one at 30 + 26 + 54 + 8 + 40.
    const QList<TableRef> two{table("x"), table("y")};
    const ERPositions stacked = ERLayout::autoLayout(two, {{table("x"), columnsNamed(3)}}, {});
    EXPECT_EQ(stacked.value(table("x")), QPointF(30, 30));
    EXPECT_EQ(stacked.value(table("y")), QPointF(310, 30)) << "two tables make two grid columns";
    // Without keys the order is v, w, x, y, z. Three fill the first row and y goes under v, whose
    // three rows of 18 add 54: 30 + 26 + 54 + 8 + 40 = 158.
    const ERPositions single = ERLayout::autoLayout({table("x"), table("y"), table("z"), table("w"), table("v")},
                                                    {{table("v"), columnsNamed(3)}}, {});
    EXPECT_EQ(single.value(table("y")), QPointF(30, 158)) << "v first, then y below it";
}

TEST(ERLayout, DrawingSizeLinksDragsAndZoom)
{
    // An empty diagram still has a size.
    EXPECT_EQ(ERLayout::contentSize({}, {}, {}), QSizeF(860, 660));
    // The box alone would need 310 by 178 with its margin of 60, so the smallest size, 800 by 500,
    // applies.
    EXPECT_EQ(ERLayout::contentSize({{table("t"), QPointF(30, 30)}}, {table("t")}, {{table("t"), columnsNamed(3)}}),
              QSizeF(800, 500));
    // Twenty columns count as fourteen rows, the most a box shows: 1180 wide and 700 + 26 + 252 +
    // 8 + 60 = 1046 high.
    EXPECT_EQ(ERLayout::contentSize({{table("t"), QPointF(900, 700)}}, {table("t")}, {{table("t"), columnsNamed(20)}}),
              QSizeF(900 + 220 + 60, 700 + 26 + 18 * 14 + 8 + 60));

    // A link on the 18th column starts at the middle of the 14th row, on the side facing
    // the target; a link to the left leaves from the left side.
    const ERLayout::Link right = ERLayout::link(QPointF(30, 30), ERLayout::kBoxWidth, QPointF(600, 100), ERLayout::kBoxWidth, 17);
    EXPECT_EQ(right.curve.pointAtPercent(0), QPointF(250, 30 + 26 + 18 * 13 + 9));
    // The link ends on the target's near side at half its title's height: 100 + 13 = 113.
    EXPECT_EQ(right.end, QPointF(600, 113));
    const ERLayout::Link left = ERLayout::link(QPointF(600, 30), ERLayout::kBoxWidth, QPointF(30, 30), ERLayout::kBoxWidth, 0);
    // Row 0 has its middle at 30 + 26 + 9 = 65. The end is the target's right side, 30 + 220 =
    // 250.
    EXPECT_EQ(left.curve.pointAtPercent(0), QPointF(600, 65));
    EXPECT_EQ(left.end, QPointF(250, 43));
    // A box widened for its rows has its sides where it is drawn.
    EXPECT_EQ(ERLayout::link(QPointF(30, 30), 250, QPointF(600, 100), 220, 0).curve.pointAtPercent(0).x(), 280);
    EXPECT_EQ(ERLayout::link(QPointF(600, 30), 220, QPointF(30, 30), 250, 0).end.x(), 280);

    ERLinkLayer layer;
    // The target u has no position in the map, so the link has no place to end.
    layer.setDiagram({}, {{table("t"), {keyTo(table("u", QStringLiteral("other")))}}}, {{table("t"), QPointF(30, 30)}});
    EXPECT_TRUE(layer.boundingRect().isEmpty()) << "a key into another schema draws nothing";

    // 40 - 100 is below zero and stops at 0, while 50 + 20 gives 70: each axis is limited by
    // itself.
    EXPECT_EQ(ERLayout::dragged(QPointF(40, 50), QPointF(-100, 20), 1), QPointF(0, 70));
    // At zoom 2 the offset halves: 40 + 20 = 60, and 50 - 100 stops at 0.
    EXPECT_EQ(ERLayout::dragged(QPointF(40, 50), QPointF(40, -200), 2), QPointF(60, 0)) << "offsets shrink by the zoom";

    // Thirty steps are more than either limit needs, so the steps beyond it must leave the value
    // exactly at the limit.
    double zoom = 1;
    for (int i = 0; i < 30; ++i)
        zoom = ERLayout::zoomedIn(zoom);
    EXPECT_DOUBLE_EQ(zoom, 2.5);
    for (int i = 0; i < 30; ++i)
        zoom = ERLayout::zoomedOut(zoom);
    EXPECT_DOUBLE_EQ(zoom, 0.3);
    EXPECT_EQ(ERLayout::zoomText(1.0), QStringLiteral("100%"));
    EXPECT_EQ(ERLayout::zoomText(0.3), QStringLiteral("30%"));

    EXPECT_DOUBLE_EQ(ERDiagramSheet::exportScale(QSizeF(1100, 720)), 2);
    // At the usual scale of 2 this drawing would take 40000 by 30000 pixels, so the scale is
    // lowered until the image fits the pixel limit.
    const double capped = ERDiagramSheet::exportScale(QSizeF(20000, 15000));
    EXPECT_LT(capped, 2);
    EXPECT_LE(20000 * capped * 15000 * capped, double(ERDiagramSheet::kMaxExportPixels));
}

// Opens a sheet on a small SQLite schema where notes points at orders and orders at users. The
// view is there to be left out.
class ERDiagramSheetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        f = ConnectedTabs::sqlite(QStringLiteral(
            "CREATE TABLE users(id INTEGER PRIMARY KEY, name TEXT);"
            "CREATE TABLE orders(id INTEGER PRIMARY KEY, user_id INTEGER REFERENCES users(id), total REAL);"
            "CREATE TABLE notes(id INTEGER PRIMARY KEY, order_id INTEGER REFERENCES orders(id));"
            "CREATE VIEW big AS SELECT * FROM orders;"));
        sheet = std::make_unique<ERDiagramSheet>(*f->session);
        sheet->show();
        // The mouse tests map scene points to viewport pixels and need a window that is really
        // shown.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet.get()));
        // Not loading is not enough, since that can also hold before anything has landed; the
        // tables must be there too.
        settle([&] { return !sheet->isLoading() && !sheet->tables().isEmpty(); });
    }

    // Finds a drawn table by name and returns it with the schema the sheet gave it. An empty ref
    // means that it is not drawn, which the view test relies on.
    TableRef ref(const QString &name) const
    {
        const auto found = std::find_if(sheet->tables().cbegin(), sheet->tables().cend(),
                                        [&](const TableRef &t) { return t.name == name; });
        return found == sheet->tables().cend() ? TableRef() : *found;
    }

    // Declared before the sheet, and so destroyed after it: the sheet works on this fixture's
    // session.
    std::unique_ptr<ConnectedTabs> f;
    std::unique_ptr<ERDiagramSheet> sheet;
};

TEST_F(ERDiagramSheetTest, DrawsTheSchemasTablesWithoutViews)
{
    EXPECT_EQ(sheet->tables().size(), 3);
    EXPECT_EQ(ref(QStringLiteral("big")), TableRef());
    // users and orders are referenced once each (by name: orders first), notes never.
    EXPECT_EQ(sheet->positions().value(ref(QStringLiteral("orders"))), QPointF(30, 30));
    EXPECT_EQ(sheet->positions().value(ref(QStringLiteral("users"))), QPointF(310, 30));
    // Three tables make two grid columns, so notes goes under orders: 30 + 26 + 3 rows of 18 + 8 +
    // 40 = 158.
    EXPECT_EQ(sheet->positions().value(ref(QStringLiteral("notes"))), QPointF(30, 158));
    EXPECT_EQ(sheet->columns().value(ref(QStringLiteral("orders"))).size(), 3);
}

TEST_F(ERDiagramSheetTest, ZoomStopsAtItsLimits)
{
    auto *label = sheet->findChild<QLabel *>(QStringLiteral("zoomLabel"));
    EXPECT_EQ(label->text(), QStringLiteral("100%"));
    for (int i = 0; i < 25; ++i)
        QTest::mouseClick(sheet->findChild<QToolButton *>(QStringLiteral("zoomIn")), Qt::LeftButton);
    EXPECT_EQ(label->text(), QStringLiteral("250%"));
    // The label could be right while the drawing is not, so the view's own scale is compared too.
    EXPECT_DOUBLE_EQ(sheet->view()->transform().m11(), 2.5);
    for (int i = 0; i < 30; ++i)
        QTest::mouseClick(sheet->findChild<QToolButton *>(QStringLiteral("zoomOut")), Qt::LeftButton);
    EXPECT_EQ(label->text(), QStringLiteral("30%"));
}

TEST_F(ERDiagramSheetTest, DraggingMovesByThePointerAndStopsAtTheEdges)
{
    // At 100% a missing division by the zoom would not show, so the drag is made at 110%.
    QTest::mouseClick(sheet->findChild<QToolButton *>(QStringLiteral("zoomIn")), Qt::LeftButton); // 110%
    const TableRef users = ref(QStringLiteral("users"));
    const QPointF start = sheet->positions().value(users);
    QWidget *viewport = sheet->view()->viewport();
    // A point 10 below the box's top lies in its title, which is 26 high.
    const QPoint press = sheet->view()->mapFromScene(start + QPointF(100, 10));
    sendMouse(viewport, QEvent::MouseButtonPress, press, Qt::LeftButton);
    sendMouse(viewport, QEvent::MouseMove, press + QPoint(5, 0), Qt::LeftButton);
    EXPECT_EQ(sheet->positions().value(users), start) << "a drag starts after 10 pixels";
    // 22 / 1.1 = 20 and 11 / 1.1 = 10.
    sendMouse(viewport, QEvent::MouseMove, press + QPoint(22, 11), Qt::LeftButton);
    EXPECT_EQ(sheet->positions().value(users), start + QPointF(20, 10)) << "the offset is divided by the zoom";
    // Counted from the press and not from the last move: 44 / 1.1 = 40. Added to the previous 20
    // it would be 60, and the 10 downwards would remain.
    sendMouse(viewport, QEvent::MouseMove, press + QPoint(44, 0), Qt::LeftButton);
    EXPECT_EQ(sheet->positions().value(users), start + QPointF(40, 0)) << "offsets do not compound";
    sendMouse(viewport, QEvent::MouseMove, press - QPoint(2000, 2000), Qt::LeftButton);
    EXPECT_EQ(sheet->positions().value(users), QPointF(0, 0));
    sendMouse(viewport, QEvent::MouseButtonRelease, press - QPoint(2000, 2000), Qt::NoButton);
}

TEST_F(ERDiagramSheetTest, PNGIsTwiceTheFramedSizeAndFailuresAreNamed)
{
    QTemporaryDir folder;
    // Zoomed in first, so that the size check also shows that the zoom counts in the image.
    QTest::mouseClick(sheet->findChild<QToolButton *>(QStringLiteral("zoomIn")), Qt::LeftButton);
    const QString path = folder.filePath(QStringLiteral("main-er.png"));
    const ERDiagramSheet::ExportOutcome saved = sheet->exportTo(path);
    ASSERT_TRUE(saved.saved) << saved.message.toStdString();
    EXPECT_TRUE(saved.message.isEmpty());
    const QImage image(path);
    const QSizeF framed = sheet->contentSize() * sheet->zoom();
    EXPECT_EQ(image.size(), QSize(int(framed.width() * 2), int(framed.height() * 2)));
    // The background is painted white and not left transparent.
    EXPECT_EQ(image.pixelColor(1, 1), QColor(Qt::white));

    // The folder does not exist, so the write fails. The message names the file without its path.
    const ERDiagramSheet::ExportOutcome failed = sheet->exportTo(folder.filePath(QStringLiteral("missing/x-er.png")));
    EXPECT_FALSE(failed.saved);
    EXPECT_TRUE(failed.message.startsWith(QStringLiteral("Could not save “x-er.png”: "))) << failed.message.toStdString();
}

// Switching schema while the previous schema still loads: only the newest load lands.
TEST(ERDiagramSheet, OnlyTheNewestLoadLands)
{
    const auto f = ConnectedTabs::postgres(QStringLiteral("CREATE TABLE @.slow_a(id int PRIMARY KEY);"
                                                          "CREATE TABLE @.slow_b(id int PRIMARY KEY);"));
    MARLOX_REQUIRE_SERVICE(f, "MARLOX_TEST_PG");
    const QString other = *f->schema + QStringLiteral("_x");
    f->exec(QStringLiteral("CREATE SCHEMA \"%1\"; CREATE TABLE \"%1\".fast(id int)").arg(other));
    // Drops the second schema even when an ASSERT leaves the test early. The guard is declared
    // after f and so runs while the connection still exists.
    const auto dropOther = qScopeGuard([&] { f->exec(QStringLiteral("DROP SCHEMA \"%1\" CASCADE").arg(other)); });
    runTask(f->session->refreshSchema());
    const TableRef fast{other, QStringLiteral("fast"), false};
    runTask(f->session->columns(fast)); // cached: the second load needs no catalog read
    runTask(f->session->foreignKeys(fast));

    ERDiagramSheet sheet(*f->session);
    sheet.show();
    settle([&] { return !sheet.isLoading(); });
    // Start from the other schema, whatever the default is.
    DesignerDriver::choose(sheet.schemaPicker(), other);
    settle([&] { return !sheet.isLoading() && sheet.tables() == QList<TableRef>{fast}; });
    // The first schema may have been the default one and be cached: its load must read the
    // catalog, so that the gate can hold it.
    for (const QString &name : {QStringLiteral("slow_a"), QStringLiteral("slow_b")})
        f->session->forgetTable(TableRef{f->schema, name, false});
    // Holds back catalog reads, so the load of the fixture's schema cannot end before the one
    // started after it.
    Gate gate;
    f->connection().catalogGate = &gate;
    DesignerDriver::choose(sheet.schemaPicker(), *f->schema);
    // Shows that the first load really waits at the gate; had it ended already, the test would
    // prove nothing.
    ASSERT_TRUE(sheet.isLoading());
    // This schema's columns and keys are cached, so its load ends although the gate is still
    // closed.
    DesignerDriver::choose(sheet.schemaPicker(), other);
    settle([&] { return !sheet.isLoading(); });
    EXPECT_EQ(sheet.tables(), QList<TableRef>{fast});

    gate.open();
    // Nothing is expected to change, so there is no condition to wait for; the late load just gets
    // 300 ms in which it could wrongly land.
    spinFor(300);
    EXPECT_EQ(sheet.tables(), QList<TableRef>{fast}) << "the late load of the first schema is dropped";
    EXPECT_FALSE(sheet.isLoading());
}

TEST(ERDiagramSheet, TheSchemaPickerAndTheDrawingFollowASchemaRefresh)
{
    const auto f = ConnectedTabs::postgres(QStringLiteral("CREATE TABLE @.first(id int PRIMARY KEY);"));
    MARLOX_REQUIRE_SERVICE(f, "MARLOX_TEST_PG");
    runTask(f->session->refreshSchema());
    ERDiagramSheet sheet(*f->session);
    sheet.show();
    settle([&] { return !sheet.isLoading(); });
    DesignerDriver::choose(sheet.schemaPicker(), *f->schema);
    settle([&] { return !sheet.isLoading() && sheet.tables().size() == 1; });

    const QString other = *f->schema + QStringLiteral("_later");
    // One arg() call with both names fills %1 and %2 together, so a name containing a percent sign
    // is not filled in again.
    f->exec(QStringLiteral("CREATE SCHEMA \"%1\"; CREATE TABLE \"%1\".t(id int);"
                           "CREATE TABLE \"%2\".second(id int REFERENCES \"%2\".first(id))")
                .arg(other, *f->schema));
    const auto dropOther = qScopeGuard([&] { f->exec(QStringLiteral("DROP SCHEMA \"%1\" CASCADE").arg(other)); });
    // The only thing that tells the open sheet about the change: the test touches neither the
    // picker nor the sheet before the checks.
    runTask(f->session->refreshSchema());

    EXPECT_GE(sheet.schemaPicker()->findText(other), 0) << "a schema made since the sheet opened is offered";
    EXPECT_EQ(sheet.schemaPicker()->currentText(), *f->schema) << "the choice stays";
    // The picker is checked at once, but the drawing loads its tables again and has to be waited
    // for.
    settle([&] { return !sheet.isLoading() && sheet.tables().size() == 2; });
    EXPECT_EQ(sheet.tables().size(), 2) << "the new table of the shown schema is drawn";
}

// A column's type was cut at half the row even beside a short name ("TIMESTAMP W…"): it
// now shows whole wherever the row holds both, and keeps at least half the row when the
// name is long too.
TEST(ERDiagramSheet, ColumnTypesShowWholeWhereTheRowHoldsThem)
{
    const auto f = ConnectedTabs::sqlite(QStringLiteral(
        "CREATE TABLE events(id INTEGER PRIMARY KEY, at TIMESTAMP WITH TIME ZONE, price NUMERIC(10, 2),"
        " a_very_long_column_name_for_the_box DOUBLE PRECISION UNSIGNED ZEROFILL, created_at timestamp with time zone);"));
    ERDiagramSheet sheet(*f->session);
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    settle([&] { return !sheet.isLoading() && !sheet.tables().isEmpty(); });
    const ERTableBox *box = nullptr;
    // The scene may hold other items than boxes, so each is tested for its type. With one table in
    // the schema there is one box to find.
    for (QGraphicsItem *item : sheet.findChild<QGraphicsView *>()->scene()->items()) {
        if (const auto *found = dynamic_cast<const ERTableBox *>(item))
            box = found;
    }
    ASSERT_TRUE(box);
    // `row` counts the table's columns from 0, so the long name is row 3 and created_at row 4.
    const struct {
        qsizetype row;
        QString name;
        QString type;
    } whole[] = {
        {1, QStringLiteral("at"), QStringLiteral("TIMESTAMP WITH TIME ZONE")},
        {2, QStringLiteral("price"), QStringLiteral("NUMERIC(10, 2)")},
        // The box takes the room its rows need, up to what leaves a link's room beside it:
        // this row read "timestamp with time…".
        {4, QStringLiteral("created_at"), QStringLiteral("timestamp with time zone")},
    };
    for (const auto &c : whole) {
        EXPECT_EQ(box->rowTexts(c.row).name, c.name);
        EXPECT_EQ(box->rowTexts(c.row).type, c.type);
    }
    // Both too long: each shortened, the type keeping half of the row.
    const ERTableBox::RowTexts both = box->rowTexts(3);
    // 0x2026 is the ellipsis that ends a shortened text.
    EXPECT_TRUE(both.name.endsWith(QChar(0x2026))) << both.name.toStdString();
    EXPECT_TRUE(both.type.endsWith(QChar(0x2026))) << both.type.toStdString();
    // For the plain box width of 220 this is 180 / 2 - 20 = 70. The 20 leaves room for a shortened
    // text that stops short of its half.
    EXPECT_GE(QFontMetricsF(Fonts::caption2()).horizontalAdvance(both.type), (ERLayout::kBoxWidth - 40) / 2 - 20);
}
