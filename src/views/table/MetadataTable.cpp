#include "views/table/MetadataTable.h"

#include "views/shared/Fonts.h"
#include "views/shared/Icons.h"
#include "views/shared/SystemColors.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QEvent>
#include <QStyle>
#include <QTableWidget>
#include <QTimer>

#include <algorithm>
#include <numeric>

namespace marlox::MetadataTable {

namespace {

// The widths the columns take in `room`: a flexible column as wide as its title and
// cells need (`needed`), between its minimum and its own width, a fixed one its width,
// while all fit; else the flexible ones give up what does not fit, in proportion to what
// each can spare above its minimum. A horizontal scroll bar then shows only where even
// the minimums do not fit.
QList<int> fittedWidths(const QList<Column> &columns, const QList<int> &needed, int room)
{
    QList<int> widths;
    int wanted = 0;
    int spare = 0;
    for (qsizetype i = 0; i < columns.size(); ++i) {
        const Column &column = columns[i];
        const int width = column.fixed ? column.width : std::clamp(needed.value(i), column.minimum, column.width);
        widths.append(width);
        wanted += width;
        if (!column.fixed)
            spare += std::max(0, width - column.minimum);
    }
    const int excess = std::min(wanted - room, spare);
    if (excess <= 0 || spare == 0)
        return widths;
    int given = 0;
    for (qsizetype i = 0; i < columns.size(); ++i) {
        if (columns[i].fixed)
            continue;
        const int share = int(qint64(excess) * std::max(0, widths[i] - columns[i].minimum) / spare);
        widths[i] -= share;
        given += share;
    }
    // What rounding left goes to the last flexible column that can spare it.
    for (qsizetype i = columns.size() - 1; i >= 0 && given < excess; --i) {
        if (columns[i].fixed)
            continue;
        const int more = std::min(excess - given, widths[i] - columns[i].minimum);
        widths[i] -= more;
        given += more;
    }
    return widths;
}

// A column cut short takes the room the other flexible columns leave empty beyond what
// their titles and cells need, and the room after the last column: a long default took
// the room of an empty References column.
void giveRoomToCutColumns(QList<int> &widths, const QList<Column> &columns, const QList<int> &needed, int room)
{
    int spare = std::max(0, room - std::accumulate(widths.cbegin(), widths.cend(), 0));
    QList<int> left(widths.size(), 0); // what each column can give
    for (qsizetype i = 0; i < widths.size(); ++i) {
        if (!columns[i].fixed && needed[i] < widths[i]) {
            left[i] = widths[i] - std::max(needed[i], columns[i].minimum);
            spare += left[i];
        }
    }
    for (qsizetype i = 0; i < widths.size() && spare > 0; ++i) {
        if (columns[i].fixed || needed[i] <= widths[i])
            continue;
        int wanted = std::min(needed[i] - widths[i], spare);
        widths[i] += wanted;
        spare -= wanted;
        // Taken from the room after the last column first, then from the others, last first.
        wanted -= std::min(wanted, std::max(0, room - std::accumulate(widths.cbegin(), widths.cend(), 0) + wanted));
        for (qsizetype j = widths.size() - 1; j >= 0 && wanted > 0; --j) {
            const int taken = std::min(wanted, left[j]);
            widths[j] -= taken;
            left[j] -= taken;
            wanted -= taken;
        }
    }
}

// Fits the columns to the table's width whenever that or its cells change.
class ColumnFitter : public QObject {
public:
    ColumnFitter(QTableWidget &table, QList<Column> columns)
        : QObject(&table), m_table(table), m_viewport(table.viewport()), m_columns(std::move(columns))
    {
        m_viewport->installEventFilter(this);
        const auto refit = [this] { fitSoon(); };
        QAbstractItemModel *model = table.model();
        connect(model, &QAbstractItemModel::dataChanged, this, refit);
        connect(model, &QAbstractItemModel::rowsInserted, this, refit);
        connect(model, &QAbstractItemModel::rowsRemoved, this, refit);
        connect(model, &QAbstractItemModel::modelReset, this, refit);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The viewport still has events while the table is being destroyed, when the
        // table is no longer one to ask for its viewport.
        if (watched == m_viewport && event->type() == QEvent::Resize)
            fit();
        return QObject::eventFilter(watched, event);
    }

private:
    void fitSoon()
    {
        if (m_fitDue)
            return;
        m_fitDue = true;
        QTimer::singleShot(0, this, [this] { fit(); });
    }

    void fit()
    {
        m_fitDue = false;
        // The last column stretches over what is left, but never below the width it was
        // last given: it is given its fitted one too.
        const int room = m_viewport->width();
        const QList<int> needed = neededWidths();
        QList<int> widths = fittedWidths(m_columns, needed, room);
        giveRoomToCutColumns(widths, m_columns, needed, room);
        for (qsizetype i = 0; i < widths.size(); ++i)
            m_table.setColumnWidth(int(i), widths[i]);
    }

    // What each column's title and cells need to show whole.
    QList<int> neededWidths() const
    {
        // Qt's room either side of a cell's text.
        const int padding = 2 * (m_table.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &m_table) + 1);
        QList<int> needed;
        for (int column = 0; column < m_table.columnCount(); ++column) {
            int widest = m_table.horizontalHeader()->sectionSizeHint(column);
            for (int row = 0; row < m_table.rowCount(); ++row) {
                if (const QWidget *cell = m_table.cellWidget(row, column))
                    widest = std::max(widest, cell->sizeHint().width());
                else if (const QTableWidgetItem *item = m_table.item(row, column); item && !item->text().isEmpty())
                    widest = std::max(widest, QFontMetrics(item->font()).horizontalAdvance(item->text()) + padding);
            }
            needed.append(widest);
        }
        return needed;
    }

    QTableWidget &m_table;
    QWidget *m_viewport;
    QList<Column> m_columns;
    bool m_fitDue = false;
};

} // namespace

QTableWidget *make(std::initializer_list<Column> columns, QWidget *parent)
{
    auto *table = new QTableWidget(0, int(columns.size()), parent);
    table->setFont(Fonts::callout());
    table->setSelectionMode(QAbstractItemView::NoSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSortingEnabled(false);
    table->setFocusPolicy(Qt::NoFocus);
    table->verticalHeader()->hide();
    table->setShowGrid(false);
    table->setAlternatingRowColors(true);
    // One line a row: long definitions are cut with an ellipsis and shown whole as help.
    table->setWordWrap(false);
    QStringList titles;
    int index = 0;
    for (const Column &column : columns) {
        titles.append(column.title);
        if (column.width > 0)
            table->setColumnWidth(index, column.width);
        if (column.fixed)
            table->horizontalHeader()->setSectionResizeMode(index, QHeaderView::Fixed);
        ++index;
    }
    table->setHorizontalHeaderLabels(titles);
    table->horizontalHeader()->setStretchLastSection(true);
    table->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    new ColumnFitter(*table, QList<Column>(columns));
    return table;
}

QTableWidgetItem *textCell(const QString &text, bool monospaced, bool secondary)
{
    auto *item = new QTableWidgetItem(text);
    if (monospaced)
        item->setFont(Fonts::fixed(12));
    if (secondary)
        item->setForeground(SystemColors::secondaryText(nullptr));
    return item;
}

namespace {

// The key is yellow, the link and the unique mark blue; other symbols keep the text colour.
// Each deep enough to be seen on the rows it stands on.
std::optional<QColor> symbolTint(const QString &symbol, const QColor &ground)
{
    if (symbol == QLatin1String("key.fill"))
        return SystemColors::seenOn(SystemColors::yellow(), ground);
    if (symbol == QLatin1String("link") || symbol == QLatin1String("1.circle"))
        return SystemColors::seenOn(SystemColors::blue(), ground);
    return std::nullopt;
}

QPixmap symbolPixmap(const QString &symbol, int side, const QColor &ground)
{
    QPixmap pixmap = Icons::symbol(symbol).pixmap(side, side);
    if (const std::optional<QColor> tint = symbolTint(symbol, ground)) {
        QPainter painter(&pixmap);
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(pixmap.rect(), *tint);
    }
    return pixmap;
}

} // namespace

QWidget *symbolCell(std::initializer_list<std::pair<QString, QString>> symbols, const QString &text, bool bold,
                    QWidget *parent, qsizetype places)
{
    auto *cell = new QWidget(parent);
    auto *row = new QHBoxLayout(cell);
    row->setContentsMargins(4, 0, 4, 0);
    row->setSpacing(4);
    const int side = QFontMetrics(Fonts::caption2()).height();
    for (const auto &[symbol, help] : symbols) {
        auto *icon = new QLabel(cell);
        icon->setObjectName(QStringLiteral("symbol"));
        icon->setProperty("symbol", symbol);
        // The rows alternate between the base and a shade of it: the deeper of the two counts.
        const QPalette &rows = parent ? parent->palette() : cell->palette();
        const QColor ground = SystemColors::isDark(cell) ? rows.color(QPalette::Base) : rows.color(QPalette::AlternateBase);
        icon->setPixmap(symbolPixmap(symbol, side, ground));
        icon->setToolTip(help);
        row->addWidget(icon);
    }
    for (qsizetype empty = qsizetype(symbols.size()); empty < places; ++empty)
        row->addSpacing(side + row->spacing());
    auto *label = new QLabel(text, cell);
    label->setTextFormat(Qt::PlainText);
    label->setObjectName(QStringLiteral("name"));
    QFont font = Fonts::callout();
    if (bold)
        font.setWeight(QFont::DemiBold);
    label->setFont(font);
    row->addWidget(label, 1);
    return cell;
}

} // namespace marlox::MetadataTable
