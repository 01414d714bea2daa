/*
 * Shows a query result as a chart under a row of pickers, and saves that chart as a PNG. A changed
 * kind, X column or Y column goes through its setter, which stores the choice, brings the control
 * into line and rebuilds; a rebuild throws the old content away and puts a placeholder or a new
 * chart in its place. The chart is built from the kept result, kind and choices alone, so the
 * export can build a second one off screen at a fixed size, without the dark colours that are
 * applied only to the chart in the window.
 */
#include "views/results/ResultChartView.h"

#include "views/results/CategoryAxisNames.h"
#include "views/results/ValueScale.h"
#include "views/shared/Divider.h"
#include "views/shared/FilePanel.h"
#include "views/shared/Fonts.h"
#include "views/shared/Icons.h"
#include "views/shared/SheetParts.h"
#include "views/shared/SystemColors.h"

#include <QAreaSeries>
#include <QBarSeries>
#include <QBarSet>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QFileDialog>
#include <QGraphicsLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineSeries>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPieSeries>
#include <QPieSlice>
#include <QPushButton>
#include <QSaveFile>
#include <QScatterSeries>
#include <QToolButton>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>
#include <map>
#include <memory>

namespace marlox {

using ResultChart::Kind;
using ResultChart::Point;

namespace {

constexpr int kAxisLabels = 12;
constexpr int kLeastChartHeight = 130;
constexpr int kKindPickerWidth = 140;
constexpr int kXPickerWidth = 180;
// A narrow pane's pickers keep this many letters of their choice, shortened after them.
constexpr int kLeastPickerLetters = 6;

// A picker as wide as `width` where its row has room, narrower down to a few letters of
// its choice where it has not: at 900×600 two fixed pickers lay over their labels.
void fitPicker(QComboBox &picker, int width)
{
    // The size hint follows a number of letters, not the longest item, so one long column name
    // cannot force the whole pane wide. The expanding policy then lets the picker grow up to its
    // maximum.
    picker.setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    picker.setMinimumContentsLength(kLeastPickerLetters);
    picker.setMaximumWidth(width);
    picker.setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// The X axis of the category kinds: one slot per distinct label, at most 12 of them
// named, written vertically until the chart has laid out its plot.
QCategoryAxis *categoryAxis(const QStringList &labels)
{
    auto *axis = new QCategoryAxis;
    axis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    // Slot i is centred on the value i, so half a slot is added at each end: three labels give
    // -0.5 to 2.5. With no labels the range is that of one slot, -0.5 to 0.5, instead of an empty
    // one.
    axis->setRange(-0.5, std::max<qsizetype>(labels.size(), 1) - 0.5);
    axis->setLabelsAngle(-90);
    // The division rounds up, so the names never exceed the limit: 12 labels are all named, 13
    // give a step of 2 and 7 names, 30 a step of 3 and 10 names.
    const qsizetype step = std::max<qsizetype>(1, (labels.size() + kAxisLabels - 1) / kAxisLabels);
    for (qsizetype i = 0; i < labels.size(); i += step)
        axis->append(labels.at(i), double(i)); // unique end values keep equal labels apart
    return axis;
}

// Values per series and X label, repeated labels summed, in first-appearance order.
std::map<QString, QList<double>> summedBySeries(const QList<Point> &points, const QStringList &labels,
                                                QStringList &seriesOrder)
{
    // The map sorts by name, so the order of first appearance is handed back through seriesOrder.
    // Each list has one entry per label, and a label the series never meets stays at 0.
    std::map<QString, QList<double>> sums;
    QHash<QString, qsizetype> slot;
    for (qsizetype i = 0; i < labels.size(); ++i)
        slot.insert(labels.at(i), i);
    for (const Point &point : points) {
        auto it = sums.find(point.series);
        if (it == sums.end()) {
            seriesOrder.append(point.series);
            it = sums.emplace(point.series, QList<double>(labels.size(), 0.0)).first;
        }
        // The labels must be the categories of these same points, as an unknown label would fall
        // into slot 0. Points A 2, B 3, A 4 give the sums 6 and 3.
        it->second[slot.value(point.x)] += point.y;
    }
    return sums;
}

} // namespace

ResultChartView::ResultChartView(const QueryResult &result, QWidget *parent) : QWidget(parent), m_result(result)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *controls = new QWidget(this);
    m_controls = controls;
    auto *row = new QHBoxLayout(controls);
    row->setContentsMargins(8, 8, 8, 8);
    row->addWidget(new QLabel(QStringLiteral("Type"), controls));
    m_kindPicker = new QComboBox(controls);
    for (const Kind kind : ResultChart::allKinds())
        m_kindPicker->addItem(ResultChart::toString(kind), int(kind));
    fitPicker(*m_kindPicker, kKindPickerWidth);
    // The width doubles as the stretch factor, so in a short row the two pickers share the room in
    // the proportion 140 to 180.
    row->addWidget(m_kindPicker, kKindPickerWidth);
    row->addWidget(new QLabel(QStringLiteral("X"), controls));
    m_xPicker = new QComboBox(controls);
    for (const ColumnMeta &meta : result.columns)
        m_xPicker->addItem(meta.name, meta.index);
    fitPicker(*m_xPicker, kXPickerWidth);
    row->addWidget(m_xPicker, kXPickerWidth);
    m_yMenu = new QToolButton(controls);
    m_yMenu->setPopupMode(QToolButton::InstantPopup);
    m_yMenu->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_yMenu->setMaximumWidth(260);
    auto *menu = new QMenu(m_yMenu);
    // Only numeric columns are offered for Y, while the X picker above lists them all, since any
    // value can be a label.
    for (const ColumnMeta &meta : ResultChart::numericColumns(result)) {
        QAction *toggle = menu->addAction(meta.name);
        toggle->setCheckable(true);
        toggle->setData(meta.index);
        // toggled also fires when code checks the action, not just the user, which is why
        // setChecked is wrapped in a signal blocker elsewhere in this class.
        connect(toggle, &QAction::toggled, this, [this, index = meta.index](bool on) { setYColumn(index, on); });
    }
    m_yMenu->setMenu(menu);
    row->addWidget(m_yMenu);
    // The pickers take the room first, up to their widths; what they leave goes here.
    row->addStretch(1);
    auto *png = new QPushButton(Icons::symbol(QStringLiteral("square.and.arrow.down")), QStringLiteral("PNG"), controls);
    png->setToolTip(QStringLiteral("Save the chart as PNG"));
    connect(png, &QPushButton::clicked, this, &ResultChartView::exportPNG);
    row->addWidget(png);
    column->addWidget(controls);

    m_line = new Divider(this);
    column->addWidget(m_line);
    // Holds the one widget that rebuild swaps, between the divider and the note.
    m_body = new QVBoxLayout;
    column->addLayout(m_body, 1);
    m_note = new QLabel(this);
    m_note->setObjectName(QStringLiteral("chartNote"));
    m_note->setTextFormat(Qt::PlainText);
    m_note->setFont(Fonts::ui(12));
    m_note->setContentsMargins(12, 0, 12, 8);
    m_note->setWordWrap(true);
    SheetParts::makeSecondary(*m_note);
    column->addWidget(m_note);

    // The first choices: a text column for X and the first other numeric column for Y.
    m_choices = ResultChart::initialChoices(result);
    // The pickers are set before their signals are connected below, so the constructor draws only
    // once, in its last line.
    m_xPicker->setCurrentIndex(m_xPicker->findData(m_choices.xColumn));
    for (QAction *toggle : menu->actions()) {
        const QSignalBlocker block(toggle);
        toggle->setChecked(m_choices.yColumns.contains(toggle->data().toLongLong()));
    }
    // The handlers read the item's data, not its position, so the order of the items carries no
    // meaning.
    connect(m_kindPicker, &QComboBox::currentIndexChanged, this,
            [this](int) { setKind(Kind(m_kindPicker->currentData().toInt())); });
    connect(m_xPicker, &QComboBox::currentIndexChanged, this,
            [this](int) { setXColumn(m_xPicker->currentData().toLongLong()); });
    rebuild();
}

void ResultChartView::setKind(Kind kind)
{
    // This return also ends the echo: moving the picker emits its signal, which calls setKind
    // again with the kind already stored. The member therefore has to be assigned before the
    // picker is moved, or the second call would rebuild too.
    if (m_kind == kind)
        return;
    m_kind = kind;
    m_kindPicker->setCurrentIndex(m_kindPicker->findData(int(kind)));
    rebuild();
}

void ResultChartView::setXColumn(qint64 index)
{
    // Stops the picker's echo in the same way as in setKind, so the new index is stored first.
    if (m_choices.xColumn == index)
        return;
    m_choices.xColumn = index;
    m_xPicker->setCurrentIndex(m_xPicker->findData(index));
    rebuild();
}

void ResultChartView::setYColumn(qint64 index, bool on)
{
    if (on == m_choices.yColumns.contains(index))
        return;
    if (on)
        m_choices.yColumns.insert(index);
    else
        m_choices.yColumns.remove(index);
    // Brings the menu's check mark into line when the change came from a caller and not from the
    // menu. The blocker keeps setChecked from calling back into this method.
    for (QAction *toggle : m_yMenu->menu()->actions()) {
        if (toggle->data().toLongLong() == index) {
            const QSignalBlocker block(toggle);
            toggle->setChecked(on);
        }
    }
    rebuild();
}

QString ResultChartView::yMenuTitle() const
{
    QStringList names;
    // Names follow the result's column order, as the chosen indexes are in an unordered set: "Y:
    // price, total", or "Y: choose…" with none chosen.
    for (const ColumnMeta &meta : m_result.columns) {
        if (m_choices.yColumns.contains(meta.index))
            names.append(meta.name);
    }
    return QStringLiteral("Y: ") + (names.isEmpty() ? QStringLiteral("choose…") : names.join(QStringLiteral(", ")));
}

QSize ResultChartView::minimumSizeHint() const
{
    // The plot gives the note the room it takes beyond its one line.
    const int noteLine = m_note->fontMetrics().lineSpacing() + m_note->contentsMargins().bottom();
    // Only the width is kept from the layout. Its height would change with the content and with
    // the note's wrapping, so it is replaced by a sum of parts that do not depend on either.
    QSize least = QWidget::minimumSizeHint();
    least.setHeight(m_controls->sizeHint().height() + m_line->height() + Fonts::pixels(kLeastChartHeight) + noteLine);
    return least;
}

int ResultChartView::leastHeight()
{
    // An empty result will do, because the height asked for does not depend on the data. The probe
    // is a real widget, so the application object must exist before this is called.
    const ResultChartView probe{QueryResult{}};
    return probe.minimumSizeHint().height();
}

QChart *ResultChartView::chart() const
{
    // Null while the placeholder shows. The pointer is good only until the next rebuild, which
    // discards the view together with its chart.
    return m_chartView ? m_chartView->chart() : nullptr;
}

void ResultChartView::rebuild()
{
    m_yMenu->setText(yMenuTitle());
    std::optional<QString> note;
    // With no Y column there are no points, yet drawn would still count the rows past the limit,
    // and the placeholder would get a note about them.
    if (!m_choices.yColumns.isEmpty())
        note = ResultChart::leftOutNote(ResultChart::drawn(m_result, m_choices, m_kind));
    m_note->setText(note.value_or(QString()));
    m_note->setVisible(note.has_value());
    // The old widget is deleted once control is back in the event loop, so an event it is still
    // handling can finish. m_chartView is cleared as well, because chart() relies on it to tell a
    // plot from the placeholder.
    if (m_content) {
        m_body->removeWidget(m_content);
        m_content->deleteLater();
    }
    m_chartView = nullptr;
    if (m_choices.yColumns.isEmpty()) {
        auto *placeholder = new QWidget(this);
        auto *column = new QVBoxLayout(placeholder);
        column->addStretch(1);
        auto *symbol = new QLabel(placeholder);
        symbol->setPixmap(Icons::symbol(QStringLiteral("chart.bar")).pixmap(32, 32));
        column->addWidget(symbol, 0, Qt::AlignHCenter);
        auto *title = new QLabel(QStringLiteral("Pick a Y column"), placeholder);
        title->setFont(Fonts::ui(15, QFont::DemiBold));
        column->addWidget(title, 0, Qt::AlignHCenter);
        auto *description = new QLabel(QStringLiteral("Numeric columns can be charted against the X column."), placeholder);
        description->setFont(Fonts::ui(12));
        column->addWidget(description, 0, Qt::AlignHCenter);
        column->addStretch(1);
        m_content = placeholder;
    } else {
        // The dark colours are laid on here and not in buildChart, which savePNG also uses. The
        // view then takes ownership of the chart.
        QChart *chart = buildChart();
        if (SystemColors::isDark(this))
            onDarkPalette(*chart, palette());
        m_chartView = new QChartView(chart, this);
        m_chartView->setRenderHint(QPainter::Antialiasing);
        m_chartView->setContentsMargins(12, 12, 12, 12);
        m_content = m_chartView;
    }
    m_body->addWidget(m_content, 1);
}

void ResultChartView::onDarkPalette(QChart &chart, const QPalette &colours)
{
    // The charts' own light look is a white card; on a dark window it takes the
    // palette's colours, keeping the series' own. The PNG stays white.
    chart.setBackgroundBrush(colours.color(QPalette::Base));
    chart.legend()->setLabelColor(colours.color(QPalette::Text));
    // Reaches only axes already added to the chart, so the chart must be complete by now; a pie
    // has none and skips the loop.
    for (QAbstractAxis *axis : chart.axes()) {
        axis->setLabelsColor(colours.color(QPalette::Text));
        axis->setTitleBrush(colours.color(QPalette::Text));
        axis->setGridLineColor(colours.color(QPalette::Mid));
        axis->setLinePenColor(colours.color(QPalette::Mid));
    }
}

QChart *ResultChartView::buildChart() const
{
    // The chart is returned without an owner. Both callers hand it to a QChartView, which deletes
    // it.
    auto *chart = new QChart;
    // The pane pads the chart; the chart's own wide margins left a low pane's plot a strip.
    chart->setMargins(QMargins(4, 4, 4, 4));
    chart->layout()->setContentsMargins(0, 0, 0, 0);
    // The same call with the same arguments gives rebuild its note, so the points and the rows
    // counted as left out agree.
    const QList<Point> points = ResultChart::drawn(m_result, m_choices, m_kind).shown;
    const QStringList labels = ResultChart::categories(points);
    QStringList seriesOrder;
    // A lone series has nothing to be told apart from, but a pie needs the legend to say which
    // label a slice stands for.
    chart->legend()->setVisible(m_choices.yColumns.size() > 1 || m_kind == Kind::pie);

    if (m_kind == Kind::pie) {
        // The ring takes the whole height of its plot and the legend stands beside it: the
        // results pane is wide and low, and a legend above or below squeezed the ring.
        auto *ring = new QPieSeries;
        ring->setPieSize(1.0);
        ring->setHoleSize(0.5);
        chart->legend()->setAlignment(Qt::AlignRight);
        const auto sums = summedBySeries(points, labels, seriesOrder);
        const QList<QColor> palette = {QColor(0x20, 0x9f, 0xdf), QColor(0x99, 0xca, 0x53), QColor(0xf6, 0xa6, 0x25),
                                       QColor(0x6d, 0x5f, 0xd5), QColor(0xbf, 0x59, 0x3e)};
        // All series share the one ring, one after the other: two Y columns over the labels A and
        // B give the slices A, B, A, B.
        for (const QString &series : seriesOrder) {
            const QList<double> &values = sums.at(series);
            for (qsizetype i = 0; i < labels.size(); ++i) {
                // For a pie, drawn lets only positive values through, so a sum of zero can only
                // mean that no point was there.
                if (values.at(i) == 0)
                    continue; // the series has no value at this label
                QPieSlice *slice = ring->append(labels.at(i), values.at(i));
                // A label keeps its colour in each series. With five colours, the sixth label (i =
                // 5) takes the first one again.
                slice->setColor(palette.at(i % palette.size())); // coloured by X label
                slice->setBorderColor(Qt::white);
                slice->setBorderWidth(1); // the inset between sectors
            }
        }
        // The pie is done here, before any axis is made, since it has no use for one.
        chart->addSeries(ring);
        return chart;
    }

    auto *xAxis = categoryAxis(labels);
    CategoryAxisNames::follow(*chart, *xAxis, labels);
    auto *yAxis = new QValueAxis;
    xAxis->setGridLineVisible(true);
    chart->addAxis(xAxis, Qt::AlignBottom);
    chart->addAxis(yAxis, Qt::AlignLeft);
    // Finds a label's position on the X axis for the line and scatter kinds, whose points carry
    // only the label.
    QHash<QString, qsizetype> slot;
    for (qsizetype i = 0; i < labels.size(); ++i)
        slot.insert(labels.at(i), i);
    // Both ends start at zero, so the span handed to the scale includes the zero line: values from
    // 40 to 60 give 0 to 60, and -5 to -2 give -5 to 0.
    double low = 0;
    double high = 0;
    auto widen = [&](double value) {
        low = std::min(low, value);
        high = std::max(high, value);
    };
    // A series can be attached only to an axis of the same chart, so it is added to the chart
    // first; the axes were added above.
    auto attach = [&](QAbstractSeries *series) {
        chart->addSeries(series);
        series->attachAxis(xAxis);
        series->attachAxis(yAxis);
    };

    switch (m_kind) {
    case Kind::bar: {
        auto *bars = new QBarSeries;
        const auto sums = summedBySeries(points, labels, seriesOrder);
        for (const QString &name : seriesOrder) {
            auto *set = new QBarSet(name);
            // The values come in label order, so the n-th one stands at the n-th slot. The scale
            // is widened by the sums, not by single points: A 2 and A 4 make one bar of 6.
            for (const double value : sums.at(name)) {
                set->append(value);
                widen(value);
            }
            bars->append(set); // sets side by side at each label
        }
        attach(bars);
        break;
    }
    case Kind::area: {
        const auto sums = summedBySeries(points, labels, seriesOrder);
        // The running top of the stack at each label. If two series have 2 and 3 there, the first
        // band runs from 0 to 2 and the second from 2 to 5, and the scale has to reach 5.
        QList<double> base(labels.size(), 0.0);
        for (const QString &name : seriesOrder) {
            auto *lower = new QLineSeries;
            auto *upper = new QLineSeries;
            for (qsizetype i = 0; i < labels.size(); ++i) {
                lower->append(double(i), base.at(i));
                base[i] += sums.at(name).at(i);
                upper->append(double(i), base.at(i));
                widen(base.at(i));
            }
            auto *area = new QAreaSeries(upper, lower);
            // The area series draws its bounds but does not own them.
            upper->setParent(area);
            lower->setParent(area);
            area->setName(name);
            area->setOpacity(0.6);
            attach(area);
        }
        break;
    }
    case Kind::line:
    case Kind::scatter: {
        // Repeated labels are not summed here, unlike in bars and areas: A 2 and A 4 give two
        // points above the same slot, and a line joins its points in row order.
        QHash<QString, QXYSeries *> byName;
        for (const Point &point : points) {
            // A new name inserts a null pointer, and the reference lets the assignment below store
            // the series in the hash itself.
            QXYSeries *&series = byName[point.series];
            if (!series) {
                series = m_kind == Kind::line ? static_cast<QXYSeries *>(new QLineSeries)
                                              : static_cast<QXYSeries *>(new QScatterSeries);
                series->setName(point.series);
                seriesOrder.append(point.series);
            }
            series->append(double(slot.value(point.x)), point.y);
            widen(point.y);
        }
        // A hash has no fixed order, so the series are attached by first appearance, which keeps
        // the legend steady from one rebuild to the next.
        for (const QString &name : seriesOrder)
            attach(byName.value(name));
        break;
    }
    // The pie has returned above; the case is here so that the switch names each kind.
    case Kind::pie:
        break;
    }
    // A point is a disc around its value, and an area's top edge is a line: either at the
    // very top of the scale shows only half of itself.
    const bool roomAbovePeak = m_kind != Kind::bar;
    // Checking the single points is enough for bars and areas too, as sums of whole numbers are
    // whole. One 2.5 makes it false; with no points it is true.
    const bool wholeValues = std::all_of(points.cbegin(), points.cend(),
                                         [](const Point &point) { return point.y == std::trunc(point.y); });
    // Captured by value because the connection below keeps a copy after this method has returned.
    // It must be made after the switch, which is what widens low and high.
    const auto applyScale = [yAxis, low, high, wholeValues, roomAbovePeak](int steps) {
        const ValueScale scale = ValueScale::around(low, high, wholeValues, roomAbovePeak, steps);
        yAxis->setRange(scale.low, scale.high);
        yAxis->setTickCount(scale.tickCount);
        yAxis->setLabelFormat(scale.labelFormat);
    };
    // Gives the axis a usable scale before the chart has been laid out and the plot's height is
    // known.
    applyScale(ValueScale::kAimedSteps);
    // A low plot holds fewer steps: five over a few lines' height cut every label to "…".
    const auto shownSteps = std::make_shared<int>(ValueScale::kAimedSteps);
    // The axis is the context object, so the connection ends with it. The step count is shared so
    // that it carries over from one signal to the next.
    QObject::connect(chart, &QChart::plotAreaChanged, yAxis, [yAxis, applyScale, shownSteps](const QRectF &plot) {
        const int steps = ValueScale::stepsFitting(plot.height(), QFontMetricsF(yAxis->labelsFont()).height());
        // A new scale can change the width of the labels and so the plot area, which would bring
        // the signal back. Acting only on a changed count lets that settle.
        if (steps != *shownSteps) {
            *shownSteps = steps;
            applyScale(steps);
        }
    });
    return chart;
}

std::optional<QString> ResultChartView::savePNG(const QString &path) const
{
    const int width = kImageWidth + 2 * kImagePadding;
    const int height = kImageHeight + 2 * kImagePadding;
    // The padding makes 1248 by 748 units, held in twice as many pixels each way. With the ratio
    // of 2, the drawing below keeps to plain units and still comes out at double detail.
    QImage image(width * 2, height * 2, QImage::Format_ARGB32);
    image.setDevicePixelRatio(2);
    // A new QImage holds undefined pixels, and the padding around the chart is never painted over.
    image.fill(Qt::white);
    {
        // The view is never shown; it owns the new chart and deletes it at the end of the block.
        // The painter, declared later, goes first, so painting has ended before the image is
        // saved.
        QChartView view(buildChart());
        view.setRenderHint(QPainter::Antialiasing);
        view.chart()->setBackgroundBrush(Qt::white);
        // An unshown view gets no size from a layout, so it is set before rendering and the chart
        // fills the target rectangle unscaled.
        view.resize(kImageWidth, kImageHeight);
        QPainter painter(&image);
        view.render(&painter, QRectF(kImagePadding, kImagePadding, kImageWidth, kImageHeight));
    }
    // Writes go to a temporary file and only commit puts it in place, so each early return below
    // leaves a file already at this path as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    if (!image.save(&file, "PNG"))
        return file.errorString().isEmpty() ? QStringLiteral("The image could not be encoded as PNG.") : file.errorString();
    if (!file.commit())
        return file.errorString();
    return std::nullopt;
}

void ResultChartView::exportPNG()
{
    QFileDialog *panel = createFilePanel(this, QStringLiteral("Save Chart"), QString());
    panel->setAcceptMode(QFileDialog::AcceptSave);
    panel->setNameFilter(QStringLiteral("PNG image (*.png)"));
    panel->selectFile(QStringLiteral("chart.png"));
    // open returns at once, so the panel cannot live on the stack; it deletes itself when closed,
    // and the saving happens in the handler below.
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setWindowModality(Qt::WindowModal);
    connect(panel, &QFileDialog::fileSelected, this, [this](const QString &path) {
        if (path.isEmpty())
            return;
        // The chart is built anew from the present choices, which the window-modal panel kept from
        // being changed by hand meanwhile.
        if (const std::optional<QString> failure = savePNG(path)) {
            auto *box = new QMessageBox(QMessageBox::Warning, QStringLiteral("The chart was not saved"), *failure,
                                        QMessageBox::Ok, this);
            // The reason is shown as it stands, so characters such as < in it are not read as
            // markup.
            box->setTextFormat(Qt::PlainText);
            box->setAttribute(Qt::WA_DeleteOnClose);
            box->setWindowModality(Qt::WindowModal);
            box->open();
        }
    });
    panel->open();
}

} // namespace marlox
