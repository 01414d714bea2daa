/*
 * Checks how query results become charts, on two levels: the ResultChart functions that pick
 * columns and turn rows into points, and the ResultChartView widget that draws them with Qt
 * Charts. Results come from textResult, which numbers columns and rows from zero, so an id in an
 * expectation is also a position. The widget tests set a kind or Y column first and then read the
 * chart's series, axes, colours or pixels back through chart(). Checks that depend on layout or on
 * the note's visibility poll with qWaitFor, since Qt settles these in the event loop. The tests
 * share no mutable state, and the widgets need a running QApplication.
 */
#include "views/results/ResultChartView.h"

#include "views/results/GridTestSupport.h"

#include <QAbstractAxis>
#include <QChart>
#include <QChartView>
#include <QFileDialog>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QLabel>
#include <QLegend>
#include <QLocale>
#include <QMessageBox>
#include <QPieSeries>
#include <QPieSlice>
#include <QTemporaryDir>
#include <QTest>
#include <QValueAxis>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace marlox;
using namespace marlox::test;

namespace {
// Stands for a NULL cell in the row tables. Its full optional type lets it share a row, or a
// conditional expression, with texts.
const std::optional<QString> null = std::nullopt;
}

// Covers the columns chosen before the user touches anything: a text column is preferred for X,
// and Y gets at most one numeric column, never the one X already uses.
TEST(ResultChartTest, FirstChoicesPickATextXAndTheFirstOtherNumericY)
{
    // x and y hold column ids, which textResult assigns by position.
    struct Case {
        const char *name;
        QueryResult result;
        qint64 x;
        QSet<qint64> y;
    };
    // With "name", "a", "b", X takes text column 0 and Y only column 1, though column 2 is numeric
    // too. Without a text column X falls back to column 0 and Y moves on to column 1. A lone
    // number goes to X and leaves Y empty. A text column is found even behind a number, which
    // gives X 1 and Y 0.
    const QList<Case> cases = {
        {"text and two integers",
         textResult({"name", "a", "b"}, {{"x", "1", "2"}, {"y", "3", "4"}}), 0, {1}},
        {"numbers only", textResult({"a", "b"}, {{"1", "2"}}), 0, {1}},
        {"a single number", textResult({"a"}, {{"1"}}), 0, {}},
        {"text after numbers", textResult({"n", "label"}, {{"1", "x"}}), 1, {0}},
    };
    for (const Case &c : cases) {
        const ResultChart::Choices choices = ResultChart::initialChoices(c.result);
        EXPECT_EQ(choices.xColumn, c.x) << c.name;
        EXPECT_EQ(choices.yColumns, c.y) << c.name;
    }
}

// Numeric columns are recognised by their texts, not by their declared type: textResult declares
// each column here as "text".
TEST(ResultChartTest, NumericColumnsSampleTheFirstFiftyRows)
{
    // Ten rows more than the sample, so that "late" has numbers only where the sampling no longer
    // looks.
    QList<CellRow> rows;
    for (int i = 0; i < 60; ++i) {
        rows.append({i == 3 ? std::optional<QString>(QStringLiteral("1e3")) : null, // one number, NULLs otherwise
                     i < 50 ? null : std::optional<QString>(QStringLiteral("5")),    // numbers only after row 50
                     i == 10 ? std::optional<QString>(QStringLiteral(" 1")) : std::optional<QString>(QStringLiteral("2")),
                     std::optional<QString>(i % 2 ? QStringLiteral("0x10") : QStringLiteral("-inf"))});
    }
    const QueryResult result = textResult({"sparse", "late", "spaced", "odd"}, rows);
    QStringList names;
    for (const ColumnMeta &column : ResultChart::numericColumns(result))
        names.append(column.name);
    // "sparse" passes because NULLs do not count against a column and "1e3" is a number. "late"
    // shows fifty NULLs in the sample and nothing to judge by. "spaced" fails on the single " 1"
    // in row 10, as a leading blank makes it text. "odd" passes because both "0x10" and "-inf"
    // read as numbers.
    EXPECT_EQ(names, (QStringList{"sparse", "odd"}));
}

// The drawing step judges each cell by itself, so a column plotted as Y may still hold NULLs and
// texts; those rows must vanish without shifting the ids of the others.
TEST(ResultChartTest, PointsSkipNonNumbersLabelNullAndStopAtTwoThousandRows)
{
    // Rows 1 and 2 have no number in Y and drop out. Row 0 stays although its X is NULL, because a
    // missing label can be named while a missing value cannot be drawn.
    const QueryResult small = textResult({"x", "y"}, {{null, "1.5"}, {"b", null}, {"c", "text"}, {"d", "2"}});
    const QList<ResultChart::Point> points = ResultChart::drawn(small, {0, {1}}, ResultChart::Kind::bar).shown;
    ASSERT_EQ(points.size(), 2);
    EXPECT_EQ(points.at(0), (ResultChart::Point{0, "NULL", 1.5, "y"}));
    // The id joins the series name and the row's id in the result: the second point is still
    // "y-3", not "y-1", after two rows were skipped.
    EXPECT_EQ(points.at(1).id(), QStringLiteral("y-3"));

    // The labels repeat as 0 to 6, so the number of points and the number of categories differ and
    // can be checked apart.
    QList<CellRow> rows;
    for (int i = 0; i < 5000; ++i)
        rows.append({QString::number(i % 7), QString::number(i)});
    const QueryResult big = textResult({"x", "y"}, rows);
    const QList<ResultChart::Point> plotted = ResultChart::drawn(big, {0, {1}}, ResultChart::Kind::bar).shown;
    EXPECT_EQ(plotted.size(), 2000);
    EXPECT_EQ(ResultChart::categories(plotted).size(), 7) << "one category per distinct label";
    // Names of kinds are matched with their case: "Pie" is known, "pie" gives nullopt.
    EXPECT_EQ(ResultChart::kindFromString(u"Pie"), ResultChart::Kind::pie);
    EXPECT_EQ(ResultChart::kindFromString(u"pie"), std::nullopt);
}

// Follows one view through its states: the defaults, a second series, the pie, and finally no Y
// column at all.
TEST(ResultChartTest, ViewDefaultsLegendAndPieRing)
{
    // The label "x" occurs in two rows, which the pie has to merge into one slice per series.
    ResultChartView view(textResult({"name", "a", "b"}, {{"x", "1", "2"}, {"x", "3", "4"}, {"y", "5", "6"}}));
    view.resize(800, 500);
    view.show();
    EXPECT_EQ(view.kind(), ResultChart::Kind::bar);
    EXPECT_EQ(view.yMenuTitle(), QStringLiteral("Y: a"));
    ASSERT_NE(view.chart(), nullptr);
    // A single series needs no legend; it appears below once a second Y column is added.
    EXPECT_FALSE(view.chart()->legend()->isVisible());
    // The category axis names its labels, not itself: a title "X" told the reader nothing.
    for (const QAbstractAxis *axis : view.chart()->axes(Qt::Horizontal))
        EXPECT_TRUE(axis->titleText().isEmpty()) << axis->titleText().toStdString();

    view.setYColumn(2, true);
    EXPECT_EQ(view.yMenuTitle(), QStringLiteral("Y: a, b"));
    EXPECT_TRUE(view.chart()->legend()->isVisible());

    view.setKind(ResultChart::Kind::pie);
    // value(0) yields null for an empty list and qobject_cast yields null for another series type,
    // so the assertion below catches both.
    auto *ring = qobject_cast<QPieSeries *>(view.chart()->series().value(0));
    ASSERT_NE(ring, nullptr);
    EXPECT_GT(ring->holeSize(), 0);
    // x is summed over its two rows, for each series.
    QList<qreal> values;
    for (QPieSlice *slice : ring->slices())
        values.append(slice->value());
    // Series "a" comes first: x is 1 + 3 = 4 and y is 5. Series "b" follows: x is 2 + 4 = 6 and y
    // is 6. Both series lie in the same ring.
    EXPECT_EQ(values, (QList<qreal>{4, 5, 6, 6}));

    view.setYColumn(1, false);
    view.setYColumn(2, false);
    EXPECT_EQ(view.yMenuTitle(), QStringLiteral("Y: choose…"));
    // chart() is null while no Y column is chosen, so callers have to check it before use.
    EXPECT_EQ(view.chart(), nullptr) << "the placeholder asks for a Y column";
}

// Every row a chart leaves out is counted once, with its reason, under the bar chart as
// under the pie; a chart that leaves out nothing shows no note.
TEST(ResultChartTest, ChartsCountEveryRowTheyLeaveOutWithItsReason)
{
    struct Case {
        const char *name;
        QList<CellRow> rows;
        // nullopt skips the comparison of slices, for the long results; an empty list instead
        // demands a pie without slices.
        std::optional<QList<qreal>> slices;
        QString pieNote; // empty: no note shown
        QString barNote;
    };
    // The text in row 55 lies past the fifty sampled rows, so the column still counts as numeric
    // and the row has to be caught when the chart is drawn. The values start at 1, since a zero
    // would add a second reason to the pie's note.
    QList<CellRow> textAfterTheSample;
    for (int i = 0; i < 60; ++i)
        textAfterTheSample.append({QString::number(i), i == 55 ? QStringLiteral("n/a") : QString::number(i + 1)});
    // 2003 rows against a limit of 2000 leave exactly 3 over. All values are positive, so both
    // kinds of chart give the same note.
    QList<CellRow> pastTheLimit;
    for (int i = 0; i < 2003; ++i)
        pastTheLimit.append({QString::number(i), QString::number(i + 1)});
    // The limit is written with the default locale's digit grouping, so the expected text is built
    // the same way instead of fixing "2,000".
    const QString pastTheLimitNote =
        QStringLiteral("3 rows left out: a chart plots the first %1 rows.").arg(QLocale().toString(2000));
    // A note with one reason states it directly; with several, each gets its own count, and the
    // counts add up to the total. Zero counts as not positive for the pie but is an ordinary value
    // for the bars. For the label with 5 and -2 the pie shows 5, not the sum 3: the negative row
    // is dropped before the rows of a label are added up.
    const QList<Case> cases = {
        {"all positive", {{"a", "3"}, {"b", "5"}}, QList<qreal>{3, 5}, {}, {}},
        {"10, -5, NULL, 20, 7",
         {{"a", "10"}, {"b", "-5"}, {"c", null}, {"d", "20"}, {"e", "7"}},
         QList<qreal>{10, 20, 7},
         QStringLiteral("2 rows left out: 1 because a pie shows only positive values, 1 because its value is NULL."),
         QStringLiteral("1 row left out: its value is NULL.")},
        {"zero, negative, not a number and NULL",
         {{"a", "3"}, {"b", "0"}, {"c", "-2"}, {"d", "5"}, {"e", "nan"}, {"f", null}},
         QList<qreal>{3, 5},
         QStringLiteral("4 rows left out: 2 because a pie shows only positive values, 1 because a chart cannot plot "
                        "NaN, 1 because its value is NULL."),
         QStringLiteral("2 rows left out: 1 because a chart cannot plot NaN, 1 because its value is NULL.")},
        {"two NULLs",
         {{"a", null}, {"b", "4"}, {"c", null}},
         QList<qreal>{4},
         QStringLiteral("2 rows left out: their values are NULL."),
         QStringLiteral("2 rows left out: their values are NULL.")},
        {"a negative row of a label that also has a positive one",
         {{"x", "5"}, {"x", "-2"}, {"y", "1"}},
         QList<qreal>{5, 1},
         QStringLiteral("1 row left out: a pie shows only positive values."),
         {}},
        {"nothing left to show", {{"a", "0"}}, QList<qreal>{}, QStringLiteral("1 row left out: a pie shows only positive values."), {}},
        {"text after the sampled rows", textAfterTheSample, std::nullopt,
         QStringLiteral("1 row left out: its value is not a number."),
         QStringLiteral("1 row left out: its value is not a number.")},
        {"rows past the plotted ones", pastTheLimit, std::nullopt, pastTheLimitNote, pastTheLimitNote},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ResultChartView view(textResult({"name", "n"}, c.rows));
        view.resize(800, 500);
        view.show();
        // isVisible() on the note is true only while the window around it is shown too, so the
        // window must be up before notes are checked.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        // An ASSERT inside this lambda leaves only the lambda, not the test. The label must exist
        // even when no note is due; then it has to be hidden, and its text is not compared.
        const auto expectNote = [&](const QString &expected) {
            auto *note = view.findChild<QLabel *>(QStringLiteral("chartNote"));
            ASSERT_NE(note, nullptr);
            // Polled, so the check holds whether the label changes at once or on a later event.
            EXPECT_TRUE(QTest::qWaitFor([&] { return note->isVisible() == !expected.isEmpty(); }));
            if (!expected.isEmpty()) {
                EXPECT_EQ(note->text(), expected);
            }
        };
        expectNote(c.barNote);

        view.setKind(ResultChart::Kind::pie);
        auto *ring = qobject_cast<QPieSeries *>(view.chart()->series().value(0));
        ASSERT_NE(ring, nullptr);
        if (c.slices) {
            QList<qreal> values;
            for (QPieSlice *slice : ring->slices())
                values.append(slice->value());
            EXPECT_EQ(values, *c.slices);
        }
        expectNote(c.pieNote);

        // Going back to bars shows that the pie's reasons do not linger in the note.
        view.setKind(ResultChart::Kind::bar);
        expectNote(c.barNote);
    }
}

// Infinities and values near the double's limit would make the value axis infinite or NaN:
// they are left out, the axis stays finite around the rest, and a note names them.
TEST(ResultChartTest, ValuesNoChartCanPlotAreLeftOutAndNamed)
{
    // 1e308 and -1e308 are finite by themselves, but a range spanning both would be 2e308, beyond
    // the largest double of about 1.8e308. Only 3 and 5 can be plotted.
    ResultChartView view(textResult({"name", "n"}, {{"a", "3"},
                                                    {"b", "Infinity"},
                                                    {"c", "1e308"},
                                                    {"d", "-1e308"},
                                                    {"e", "-inf"},
                                                    {"f", "5"}}));
    view.resize(800, 500);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // The pie is absent here because it has no value axis to examine.
    for (const ResultChart::Kind kind :
         {ResultChart::Kind::bar, ResultChart::Kind::line, ResultChart::Kind::area, ResultChart::Kind::scatter}) {
        SCOPED_TRACE(ResultChart::toString(kind).toStdString());
        view.setKind(kind);
        const auto *values = qobject_cast<const QValueAxis *>(view.chart()->axes(Qt::Vertical).value(0));
        ASSERT_NE(values, nullptr);
        EXPECT_TRUE(std::isfinite(values->min()) && std::isfinite(values->max()));
        // The upper bound has to reach 5, the largest value left, while the limit of 100 shows
        // that no left-out value stretched the scale.
        EXPECT_GE(values->max(), 5.0);
        EXPECT_LT(values->max(), 100.0) << "the axis fits the values it shows";
        auto *note = view.findChild<QLabel *>(QStringLiteral("chartNote"));
        ASSERT_NE(note, nullptr);
        EXPECT_TRUE(QTest::qWaitFor([&] { return note->isVisible(); }));
        // The note writes the parsed numbers in row order, not the cell texts: "Infinity" becomes
        // Inf and "1e308" becomes 1e+308.
        EXPECT_EQ(note->text(), QStringLiteral("4 rows left out: a chart cannot plot Inf, 1e+308, -1e+308 or -Inf."));
    }
}

// The colours on screen follow the palette the view inherits, while the exported image does not
// depend on it.
TEST(ResultChartTest, ADarkWindowDrawsTheChartInItsColoursButThePNGStaysWhite)
{
    QWidget window;
    // Base and Window differ on purpose, so the background check below can tell which of the two
    // the chart uses: it is Base.
    QPalette dark = window.palette();
    dark.setColor(QPalette::Window, QColor(42, 46, 50));
    dark.setColor(QPalette::Base, QColor(27, 30, 32));
    dark.setColor(QPalette::Text, QColor(239, 240, 241));
    window.setPalette(dark);
    const QueryResult result = textResult({"name", "a", "b"}, {{"x", "1", "2"}, {"y", "3", "4"}});
    // The window owns the view through the parent pointer and deletes it at the end of the test.
    // It also passes its dark palette on to the view.
    auto *view = new ResultChartView(result, &window);
    window.show();

    for (const ResultChart::Kind kind : {ResultChart::Kind::bar, ResultChart::Kind::pie}) {
        view->setKind(kind);
        QChart *chart = view->chart();
        ASSERT_NE(chart, nullptr);
        EXPECT_EQ(chart->backgroundBrush().color(), QColor(27, 30, 32)) << ResultChart::toString(kind).toStdString();
        EXPECT_EQ(chart->legend()->labelColor(), QColor(239, 240, 241));
        // A pie has no axes, so this loop checks label colours for the bar chart only.
        for (QAbstractAxis *axis : chart->axes())
            EXPECT_EQ(axis->labelsColor(), QColor(239, 240, 241));
    }
    // The ring keeps its own colours.
    auto *ring = qobject_cast<QPieSeries *>(view->chart()->series().value(0));
    // The loop ended on the pie, which is why the view's first series is a ring here.
    ASSERT_NE(ring, nullptr);
    EXPECT_EQ(ring->slices().value(0)->color(), QColor(0x20, 0x9f, 0xdf));

    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("chart.png"));
    // savePNG returns nullopt on success and the reason for a failure otherwise.
    ASSERT_EQ(view->savePNG(path), std::nullopt);
    EXPECT_EQ(QImage(path).pixelColor(60, 60), QColor(Qt::white));
}

// Exports each kind to a real file, then drives the failure path twice: by calling savePNG
// directly and through the save panel.
TEST(ResultChartTest, PNGIsWrittenAtDoubleScaleAndFailuresAreShown)
{
    const QueryResult result = textResult({"name", "n"}, {{"a", "1"}, {"b", "3"}});
    QTemporaryDir folder;
    for (const ResultChart::Kind kind : ResultChart::allKinds()) {
        ResultChartView view(result);
        view.setKind(kind);
        const QString path = folder.filePath(ResultChart::toString(kind) + QStringLiteral(".png"));
        EXPECT_EQ(view.savePNG(path), std::nullopt);
        const QImage image(path);
        // 2496 × 1496 pixels are 1248 × 748 at double scale, the same for every kind.
        EXPECT_EQ(image.size(), QSize(2496, 1496)) << ResultChart::toString(kind).toStdString();
        EXPECT_EQ(image.pixelColor(2, 2), QColor(Qt::white));
    }

    ResultChartView view(result);
    view.show();
    // The folder "missing" is never created, so the file cannot be opened for writing.
    const QString unwritable = folder.filePath(QStringLiteral("missing/chart.png"));
    EXPECT_TRUE(view.savePNG(unwritable).has_value());
    EXPECT_FALSE(QFile::exists(unwritable));

    // Through the save panel: the reason is shown to the user.
    view.exportPNG();
    // exportPNG returns with the panel still open as a child of the view, which is how the test
    // can find it here.
    auto *panel = view.findChild<QFileDialog *>();
    ASSERT_NE(panel, nullptr);
    // Emitting the signal stands in for the user's choice of a file, so the test relies on the
    // view listening to fileSelected.
    Q_EMIT panel->fileSelected(unwritable);
    // The message box must also be a child of the view and must not block, or the emit above would
    // not return.
    auto *box = view.findChild<QMessageBox *>();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->windowTitle(), QStringLiteral("The chart was not saved"));
    EXPECT_FALSE(box->text().isEmpty());
}

// Standing on end in the short results pane, the names under the bars were cut to "Ad…"
// and "Me…": where the bars leave each name room to lie flat, it does, whole.
TEST(ResultChartTest, XLabelsShowWholeWhereTheBarsLeaveThemRoom)
{
    ResultChartView view(textResult({"name", "books", "average_price"},
                                    {{"Ada Lindqvist", "8", "12.5"},
                                     {"Tomás Ferreira", "7", "14.25"},
                                     {"Mei Tanaka", "7", "9.75"},
                                     {"Oskar Brandt", "7", "18"},
                                     {"Nia Okafor", "7", "11"}}));
    view.resize(900, 300);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    ASSERT_NE(view.chart(), nullptr);
    const QStringList names = {"Ada Lindqvist", "Tomás Ferreira", "Mei Tanaka", "Oskar Brandt", "Nia Okafor"};
    QStringList shown;
    EXPECT_TRUE(QTest::qWaitFor([&] {
        QCoreApplication::processEvents();
        // Emptied on each poll, so that the comparison and the failure message reflect only the
        // latest layout.
        shown.clear();
        // The labels are looked up as text items in the scene. The list holds QGraphicsItem
        // pointers, which are not QObjects, hence dynamic_cast rather than qobject_cast.
        for (QGraphicsItem *item : view.chart()->scene()->items()) {
            if (const auto *text = dynamic_cast<QGraphicsTextItem *>(item); text && text->isVisible())
                shown.append(text->toPlainText());
        }
        // contains() compares whole strings, so a label shortened to "Ada…" does not count as "Ada
        // Lindqvist".
        return std::all_of(names.cbegin(), names.cend(), [&](const QString &name) { return shown.contains(name); });
    }, 5000)) << names.join(u'|').toStdString() << " among " << shown.join(u'|').toStdString();
}

// The highest point of a scatter or line chart lies below the top of its axis, so its
// disc is drawn whole; 8 on a range rounded to 0–8 showed half a disc.
TEST(ResultChartTest, TheHighestPointLiesInsideThePlot)
{
    ResultChartView view(textResult({"name", "books"}, {{"Ada", "8"}, {"Mei", "7"}, {"Nia", "7"}}));
    view.resize(800, 400);
    view.show();
    for (const ResultChart::Kind kind : {ResultChart::Kind::scatter, ResultChart::Kind::line}) {
        view.setKind(kind);
        ASSERT_NE(view.chart(), nullptr);
        const QList<QAbstractAxis *> axes = view.chart()->axes(Qt::Vertical);
        // With exactly one vertical axis, the range read below is certain to be the one the points
        // are drawn against.
        ASSERT_EQ(axes.size(), 1);
        const auto *values = qobject_cast<const QValueAxis *>(axes.first());
        ASSERT_NE(values, nullptr);
        EXPECT_GT(values->max(), 8.0) << int(kind);
    }
}

// Counts read as counts: whole ticks carry no ".0", on round steps, and an area's top
// edge stays below the top of its scale.
TEST(ResultChartTest, TheValueAxisHasRoundStepsAndWholeLabelsForWholeValues)
{
    ResultChartView view(textResult({"name", "books"}, {{"Ada", "8"}, {"Mei", "7"}, {"Nia", "3"}}));
    view.resize(800, 400);
    view.show();
    for (const ResultChart::Kind kind : {ResultChart::Kind::bar, ResultChart::Kind::line, ResultChart::Kind::area,
                                         ResultChart::Kind::scatter}) {
        SCOPED_TRACE(int(kind));
        view.setKind(kind);
        ASSERT_NE(view.chart(), nullptr);
        const auto *values = qobject_cast<const QValueAxis *>(view.chart()->axes(Qt::Vertical).value(0));
        ASSERT_NE(values, nullptr);
        // Guards the division below: a single tick would divide by zero.
        ASSERT_GE(values->tickCount(), 2);
        // n ticks enclose n - 1 steps: a scale from 0 to 10 with 6 ticks has steps of 10 / 5 = 2.
        const double step = (values->max() - values->min()) / (values->tickCount() - 1);
        EXPECT_DOUBLE_EQ(step, std::round(step)) << "a whole step for whole counts";
        // The scale has to start on a multiple of its step; otherwise whole steps could still fall
        // on odd values such as 1, 3, 5 for a step of 2.
        EXPECT_DOUBLE_EQ(std::fmod(values->min(), step), 0.0);
        for (int tick = 0; tick < values->tickCount(); ++tick) {
            // Rebuilds each label from the axis's printf-style format. The value is passed as a
            // double, so the format must use a floating-point conversion.
            const QString label = QString::asprintf(values->labelFormat().toLatin1().constData(), values->min() + tick * step);
            EXPECT_FALSE(label.contains(u'.')) << label.toStdString();
        }
        // Bars are exempt, as a bar may end exactly at the top of the scale.
        if (kind != ResultChart::Kind::bar) {
            EXPECT_GT(values->max(), 8.0) << "the peak lies below the top of the scale";
        }
    }

    // Fractions keep the decimals their step needs, and no more.
    ResultChartView fractions(textResult({"name", "share"}, {{"a", "0.25"}, {"b", "0.5"}, {"c", "0.75"}}));
    fractions.resize(800, 400);
    fractions.show();
    fractions.setKind(ResultChart::Kind::area);
    const auto *shares = qobject_cast<const QValueAxis *>(fractions.chart()->axes(Qt::Vertical).value(0));
    ASSERT_NE(shares, nullptr);
    EXPECT_GT(shares->max(), 0.75);
    const double step = (shares->max() - shares->min()) / (shares->tickCount() - 1);
    const QString second = QString::asprintf(shares->labelFormat().toLatin1().constData(), shares->min() + step);
    // Reading the label back must give the tick's exact value. For a tick at 0.25, two decimals
    // do, while one decimal would print 0.2 and fail.
    EXPECT_EQ(second.toDouble(), shares->min() + step) << second.toStdString();
}

// In a low pane (900×600) the value axis keeps fewer, whole labels: five steps over a
// plot of 74 px cut every label to "…". With room it keeps its five steps.
TEST(ResultChartTest, ALowChartsValueAxisKeepsWholeLabels)
{
    ResultChartView view(textResult({"name", "books"}, {{"Ada", "8"}, {"Mei", "7"}, {"Nia", "7"}, {"Oskar", "7"}}));
    view.show();
    // The same view grows from low to tall, so the axis must also regain its steps when the room
    // returns.
    for (const int height : {150, 400}) {
        SCOPED_TRACE(height);
        view.resize(416, height);
        const QValueAxis *values = nullptr;
        EXPECT_TRUE(QTest::qWaitFor([&] {
            QCoreApplication::processEvents();
            // The axis is fetched again on each poll, since it may be replaced when the view lays
            // itself out anew; without a chart it is null and the wait goes on.
            values = view.chart() ? qobject_cast<const QValueAxis *>(view.chart()->axes(Qt::Vertical).value(0)) : nullptr;
            return values && !values->labelsTruncated();
        }, 3000));
        ASSERT_NE(values, nullptr);
        EXPECT_GE(values->tickCount(), 2);
        // The low pane may go down to two ticks; only the tall one has to show at least five.
        if (height == 400) {
            EXPECT_GE(values->tickCount(), 5);
        }
    }
}

// A pie uses the room of its pane: at the size the results pane starts with in the default
// window its ring spans most of the chart's height, the legend beside it rather than over it.
TEST(ResultChartTest, APieFillsTheRoomOfItsPane)
{
    ResultChartView view(textResult({"customer", "orders"},
                                    {{"Ada", "10"}, {"Tomás", "20"}, {"Mei", "30"}, {"Oskar", "40"}, {"Nia", "50"}}));
    view.resize(960, 280);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.setKind(ResultChart::Kind::pie);
    ASSERT_NE(view.chart(), nullptr);
    // The chart view is reached through the chart's scene, as its viewport is what gets
    // photographed and measured.
    auto *chartView = qobject_cast<QChartView *>(view.chart()->scene()->views().value(0));
    ASSERT_NE(chartView, nullptr);
    auto *ring = qobject_cast<QPieSeries *>(chartView->chart()->series().value(0));
    ASSERT_NE(ring, nullptr);
    // The ring is recognised by its slices' colours. rgb() is fully opaque, just like the pixels
    // of a Format_RGB32 image, so the two compare equal.
    QSet<QRgb> sliceColours;
    for (QPieSlice *slice : ring->slices())
        sliceColours.insert(slice->color().rgb());
    int measured = 0;
    EXPECT_TRUE(QTest::qWaitFor([&] {
        QCoreApplication::processEvents();
        const QImage drawn = chartView->grab().toImage().convertToFormat(QImage::Format_RGB32);
        // The legend's markers carry the slice colours too; without leaving out its rectangle,
        // they could be measured as part of the ring.
        const QRect legend =
            chartView->mapFromScene(chartView->chart()->legend()->sceneBoundingRect()).boundingRect();
        // The bounds start inverted: if no pixel matches in an image 280 px high, the result is -1
        // - 280 + 1 = -280, which fails the check and keeps the wait going.
        int topmost = drawn.height(), bottommost = -1;
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x)
                if (sliceColours.contains(drawn.pixel(x, y)) && !legend.contains(x, y)) {
                    topmost = std::min(topmost, y);
                    bottommost = std::max(bottommost, y);
                }
        measured = bottommost - topmost + 1;
        // The coloured rows must span 70% of the height, for example 140 px in a chart view 200 px
        // high.
        return measured >= chartView->height() * 0.7;
    }, 3000)) << "the ring is " << measured << " px across in a chart " << chartView->height() << " px high";
}
