/*
 * Checks the structure, indexes and DDL segments of a table tab against real engines. The
 * parameterized fixture creates a products table and a lines table that refers to it, shows lines
 * and waits for its first page; a test then switches segment through open() and reads cells,
 * labels and tooltips from the widgets it gets back. Loading is asynchronous, so a read has to
 * follow a settle() on the state it depends on. A separate Postgres test opens its own screen to
 * check how the column widths share the room.
 */
#include "views/table/TableTestSupport.h"

#include "session/TabTestSupport.h"
#include "support/EventLoopWatchdog.h"
#include "views/ViewTestSupport.h"
#include "layoutcheck/LayoutCheck.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QSet>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>

#include <gtest/gtest.h>

using namespace marlox;
using namespace marlox::tabletest;
using marlox::viewtest::settle;

namespace {

// Order lines keyed by order and line number, each naming a product, with a unique code.
const QString kSetup = QStringLiteral(
    "CREATE TABLE @products (id integer PRIMARY KEY, name varchar(20));"
    "CREATE TABLE @lines (order_id integer NOT NULL, line integer NOT NULL, product_id integer,"
    " sku varchar(20) DEFAULT 'none', PRIMARY KEY (order_id, line), UNIQUE (sku),"
    " FOREIGN KEY (product_id) REFERENCES @products (id));"
    "CREATE INDEX lines_by_product ON @lines (product_id)");

// What a name cell of a metadata table shows: its symbols, its text and whether it is bold.
struct NameCell {
    QStringList symbols;
    QString text;
    bool bold = false;
};

// A cell without a widget gives an empty NameCell, so a comparison fails in the test instead of
// crashing here. A cell that has a widget must also hold a label called "name", which is used
// without a null check.
NameCell nameCell(QTableWidget &table, int row, int column)
{
    NameCell cell;
    QWidget *widget = table.cellWidget(row, column);
    if (!widget)
        return cell;
    for (const QLabel *symbol : widget->findChildren<QLabel *>(QStringLiteral("symbol")))
        cell.symbols.append(symbol->property("symbol").toString());
    const auto *name = widget->findChild<QLabel *>(QStringLiteral("name"));
    cell.text = name->text();
    // Judged by weight, so DemiBold and anything heavier counts as bold, whichever of them the
    // cell uses.
    cell.bold = name->font().weight() >= QFont::DemiBold;
    return cell;
}

struct Sections : ::testing::TestWithParam<Engine> {
    std::unique_ptr<TableScreen> screen;

    void SetUp() override
    {
        const Engine engine = GetParam();
        screen = TableScreen::open(engine, kSetup);
        MARLOX_REQUIRE_TABLE_SCREEN(screen, engine);
        screen->show(QStringLiteral("lines"));
        ASSERT_TRUE(screen->waitForPage());
    }

    // Picks a segment and waits until its content replaces the loader.
    template <typename T>
    T *open(const QString &segment, const QString &content)
    {
        // The button's object name is built from the segment: "ddl" clicks "table-section-ddl".
        screen->find<QPushButton>(QStringLiteral("table-section-") + segment)->click();
        // EXPECT rather than ASSERT, because ASSERT returns without a value and this method has to
        // return one. After a timeout the caller still gets whatever find() gives, which is why
        // callers check it for null first. The content is looked up again on every poll, and being
        // visible is not enough while the structure is still loading.
        EXPECT_TRUE(settle([&] {
            auto *shown = screen->find<T>(content);
            return shown && shown->isVisible() && !screen->tab->structureLoading();
        }));
        test::spinFor(20);
        return screen->find<T>(content);
    }
};

TEST_P(Sections, StructureOfACompositeKeyAndAForeignKeyOpensTheReferencedTable)
{
    auto *columns = open<QTableWidget>(QStringLiteral("structure"), QStringLiteral("columnsTable"));
    ASSERT_NE(columns, nullptr);
    // No paging and no data controls outside the data segment.
    EXPECT_FALSE(screen->find<QWidget>(QStringLiteral("table-pagination-footer"))->isVisible());
    // Being hidden is checked on the widget itself: it has to exist even outside the data segment,
    // since the pointer is used directly.
    EXPECT_FALSE(screen->find<QWidget>(QStringLiteral("filters"))->isVisible());
    EXPECT_EQ(screen->find<QLabel>(QStringLiteral("tableName"))->text(),
              plainTableName(screen->ref(QStringLiteral("lines"))));
    EXPECT_EQ(screen->find<QLabel>(QStringLiteral("columnCount"))->text(), QStringLiteral("4 columns"));
    EXPECT_TRUE(screen->find<QPushButton>(QStringLiteral("editStructure"))->isVisible());

    struct Expected {
        QString name;
        QStringList symbols;
        bool bold;
        QString nullable;
    };
    // Both parts of the composite key carry the key symbol and bold text, and neither accepts
    // null. The foreign key column has a link but stays regular. The unique constraint on sku
    // leaves no symbol here; it shows in the indexes segment instead.
    const QList<Expected> expected{
        {QStringLiteral("order_id"), {QStringLiteral("key.fill")}, true, QStringLiteral("xmark")},
        {QStringLiteral("line"), {QStringLiteral("key.fill")}, true, QStringLiteral("xmark")},
        {QStringLiteral("product_id"), {QStringLiteral("link")}, false, QStringLiteral("checkmark")},
        {QStringLiteral("sku"), {}, false, QStringLiteral("checkmark")},
    };
    // Fatal, since the loop below reads items by row and would dereference null if rows were
    // missing.
    ASSERT_EQ(columns->rowCount(), expected.size());
    for (int row = 0; row < expected.size(); ++row) {
        const Expected &e = expected.at(row);
        const NameCell cell = nameCell(*columns, row, 1);
        EXPECT_EQ(cell.text, e.name);
        EXPECT_EQ(cell.symbols, e.symbols) << e.name.toStdString();
        EXPECT_EQ(cell.bold, e.bold) << e.name.toStdString();
        // Numbered as the engine numbers them (SQLite from 0), in table order.
        EXPECT_EQ(columns->item(row, 0)->text(), QString::number(columns->item(0, 0)->text().toInt() + row))
            << e.name.toStdString();
        // The nullable mark is kept as a symbol name under Qt::UserRole, so it is read from there
        // and not from the item's text.
        EXPECT_EQ(columns->item(row, 3)->data(Qt::UserRole).toString(), e.nullable) << e.name.toStdString();
        // Compares two truths: product_id must have a widget in the reference column, and the
        // other rows must have none.
        EXPECT_EQ(columns->cellWidget(row, 5) != nullptr, e.name == QLatin1String("product_id"))
            << e.name.toStdString();
    }
    // Looks for the word inside the text because engines report a default differently, for
    // instance with quotes or a type cast around it.
    EXPECT_TRUE(columns->item(3, 4)->text().contains(QStringLiteral("none")));
    EXPECT_EQ(columns->item(3, 4)->toolTip(), columns->item(3, 4)->text());
    EXPECT_TRUE(columns->item(0, 4)->text().isEmpty());

    // References opens the referenced table in a tab of its own.
    auto *reference = qobject_cast<QPushButton *>(columns->cellWidget(2, 5));
    // The cast also gives null when the cell holds a widget that is not a button.
    ASSERT_NE(reference, nullptr);
    const TableRef products = screen->ref(QStringLiteral("products"));
    EXPECT_EQ(reference->text(), plainTableName(products) + QStringLiteral(".id"));
    reference->click();
    // The new tab may not be active right after the click, so this waits for an active tab that is
    // not the original one and whose table is products.
    ASSERT_TRUE(settle([&] {
        const TabModel *active = screen->session->activeTab();
        return active && active != screen->tab && active->state().kind.tableRef.name == products.name;
    }));
}

TEST_P(Sections, IndexesShowThePrimaryAndTheUniqueIndex)
{
    auto *indexes = open<QTableWidget>(QStringLiteral("indexes"), QStringLiteral("indexesTable"));
    ASSERT_NE(indexes, nullptr);
    EXPECT_FALSE(screen->find<QLabel>(QStringLiteral("noIndexes"))->isVisible());
    // -1 means not found. The indexes are recognised by their column list, as the names of key and
    // unique indexes differ between engines.
    int primary = -1;
    int unique = -1;
    for (int row = 0; row < indexes->rowCount(); ++row) {
        const QString columns = indexes->item(row, 1)->text();
        if (columns == QLatin1String("order_id, line"))
            primary = row;
        if (columns == QLatin1String("sku"))
            unique = row;
    }
    ASSERT_GE(primary, 0) << "no index over the key";
    ASSERT_GE(unique, 0) << "no index over sku";
    // The primary index shows the key rather than the unique mark, and is unique too.
    EXPECT_EQ(nameCell(*indexes, primary, 0).symbols, QStringList{QStringLiteral("key.fill")});
    EXPECT_EQ(indexes->item(primary, 2)->text(), QStringLiteral("yes"));
    EXPECT_EQ(nameCell(*indexes, unique, 0).symbols, QStringList{QStringLiteral("1.circle")});
    EXPECT_EQ(indexes->item(unique, 2)->text(), QStringLiteral("yes"));
    for (int row = 0; row < indexes->rowCount(); ++row)
        EXPECT_EQ(indexes->item(row, 3)->toolTip(), indexes->item(row, 3)->text());
    // An index without a symbol has its name where the others have theirs.
    QSet<int> nameStarts;
    bool unmarked = false;
    for (int row = 0; row < indexes->rowCount(); ++row) {
        // x() is relative to the label's parent, so the names line up when the value is the same
        // in every row. The set then ends with one entry; a name shifted by a missing symbol would
        // add a second.
        const QLabel *name = indexes->cellWidget(row, 0)->findChild<QLabel *>(QStringLiteral("name"));
        nameStarts.insert(name->x());
        unmarked = unmarked || nameCell(*indexes, row, 0).symbols.isEmpty();
    }
    EXPECT_TRUE(unmarked) << "the index over product_id has no symbol";
    EXPECT_EQ(nameStarts.size(), 1) << "the names start at different places";

    // Short names leave their room to the definitions: the Index and Columns columns are
    // as wide as what they show (within their least and most), Definition takes the rest.
    ASSERT_TRUE(settle([&] { return indexes->columnWidth(0) < 240; })) << indexes->columnWidth(0);
    for (int row = 0; row < indexes->rowCount(); ++row) {
        // The name cell is a widget and is measured by its size hint, while the Columns cell is a
        // plain item and is measured by the width of its text in its own font.
        EXPECT_GE(indexes->columnWidth(0), indexes->cellWidget(row, 0)->sizeHint().width()) << row;
        const QTableWidgetItem *columns = indexes->item(row, 1);
        EXPECT_GE(indexes->columnWidth(1), QFontMetrics(columns->font()).horizontalAdvance(columns->text())) << row;
    }
    // The lower bounds hold even when the contents are narrower: 140 pixels for the first column
    // and 120 for the second.
    EXPECT_GE(indexes->columnWidth(0), 140);
    EXPECT_GE(indexes->columnWidth(1), 120);
    EXPECT_GT(indexes->columnWidth(3), indexes->columnWidth(0));
}

TEST_P(Sections, DDLNamesTheKeysAndCopiesAsShown)
{
    // Started before the segment is opened, so the load itself counts towards the longest stall.
    test::EventLoopWatchdog watchdog;
    auto *text = open<QPlainTextEdit>(QStringLiteral("ddl"), QStringLiteral("ddlText"));
    ASSERT_NE(text, nullptr);
    // The tab's DDL is awaited separately, because open() waits for the widget and the structure,
    // not for this text. The short spin afterwards lets the view take it over before it is read.
    ASSERT_TRUE(settle([&] { return !screen->tab->ddl().isEmpty(); }));
    test::spinFor(20);
    const QString ddl = text->toPlainText();
    EXPECT_EQ(ddl, screen->tab->ddl());
    // Case is ignored, as the wording comes from the engine.
    for (const char *part : {"CREATE TABLE", "PRIMARY KEY", "REFERENCES", "UNIQUE"})
        EXPECT_TRUE(ddl.contains(QLatin1String(part), Qt::CaseInsensitive)) << part << " in " << ddl.toStdString();
    // A known value goes in first, so text left on the clipboard earlier cannot make the
    // comparison below pass.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    screen->find<QPushButton>(QStringLiteral("copyDDL"))->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), ddl);
    EXPECT_LE(watchdog.longestStallMs(), kMaxLoadStallMs);
}

// A column's long default takes the room of a References column with nothing in it: it
// read "nextval('shop.cus…" beside one.
TEST(StructureSection, ALongDefaultTakesTheRoomOfColumnsThatDoNotNeedIt)
{
    // Postgres gives a serial column a default that calls nextval() with the sequence name, which
    // is long enough to need the room. Neither column has a foreign key, so References stays
    // empty.
    const std::unique_ptr<TableScreen> screen =
        TableScreen::open(Engine::postgres, QStringLiteral("CREATE TABLE @customers (id serial PRIMARY KEY, name text)"));
    MARLOX_REQUIRE_TABLE_SCREEN(screen, Engine::postgres);
    screen->show(QStringLiteral("customers"));
    ASSERT_TRUE(screen->waitForPage());
    screen->view->resize(1000, 500);
    screen->find<QPushButton>(QStringLiteral("table-section-structure"))->click();
    QTableWidget *columns = nullptr;
    // The lambda assigns the outer pointer on each poll, so columns is set once this passes. Two
    // rows, id and name, show that the table has been filled.
    ASSERT_TRUE(settle([&] {
        columns = screen->find<QTableWidget>(QStringLiteral("columnsTable"));
        return columns && columns->isVisible() && columns->rowCount() == 2 && !screen->tab->structureLoading();
    }));
    test::spinFor(50);
    const QTableWidgetItem *defaultValue = columns->item(0, 4);
    ASSERT_NE(defaultValue, nullptr);
    ASSERT_TRUE(defaultValue->text().startsWith(QStringLiteral("nextval(")));
    // The column needs four pixels more than the bare text, so that the text does not just touch
    // the edges.
    EXPECT_GE(columns->columnWidth(4), QFontMetrics(defaultValue->font()).horizontalAdvance(defaultValue->text()) + 4)
        << defaultValue->text().toStdString();
    EXPECT_EQ(layoutProblems(screen->view.get()), QStringList());
}

// The setup is SQL with foreign keys, so the suite runs on the SQL engines. The lambda ends each
// test name with its engine's name, which tells the runs apart in the output.
INSTANTIATE_TEST_SUITE_P(SQLEngines, Sections, ::testing::Values(Engine::postgres, Engine::mariadb, Engine::sqlite),
                         [](const auto &info) { return std::string(engineName(info.param)); });

} // namespace
