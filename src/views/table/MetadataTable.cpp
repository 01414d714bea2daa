#include "views/table/MetadataTable.h"

#include "views/shared/Fonts.h"
#include "views/shared/Icons.h"
#include "views/shared/SystemColors.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QEvent>
#include <QTableWidget>

#include <algorithm>

namespace marlox::MetadataTable {

namespace {

// The widths the columns take in `room`: each at its own width while all fit; else the
// flexible ones give up what does not fit, in proportion to what each can spare above its
// minimum. A horizontal scroll bar then shows only where even the minimums do not fit.
QList<int> fittedWidths(const QList<Column> &columns, int room)
{
    QList<int> widths;
    int wanted = 0;
    int spare = 0;
    for (const Column &column : columns) {
        widths.append(column.width);
        wanted += column.width;
        if (!column.fixed)
            spare += std::max(0, column.width - column.minimum);
    }
    const int excess = std::min(wanted - room, spare);
    if (excess <= 0 || spare == 0)
        return widths;
    int given = 0;
    for (qsizetype i = 0; i < columns.size(); ++i) {
        if (columns[i].fixed)
            continue;
        const int share = int(qint64(excess) * std::max(0, columns[i].width - columns[i].minimum) / spare);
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

// Fits the columns to the table's width whenever that changes.
class ColumnFitter : public QObject {
public:
    ColumnFitter(QTableWidget &table, QList<Column> columns)
        : QObject(&table), m_table(table), m_viewport(table.viewport()), m_columns(std::move(columns))
    {
        m_viewport->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The viewport still has events while the table is being destroyed, when the
        // table is no longer one to ask for its viewport.
        if (watched == m_viewport && event->type() == QEvent::Resize) {
            // The last column stretches over what is left, but never below the width it
            // was last given: it is given its fitted one too.
            const QList<int> widths = fittedWidths(m_columns, m_viewport->width());
            for (qsizetype i = 0; i < widths.size(); ++i)
                m_table.setColumnWidth(int(i), widths[i]);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QTableWidget &m_table;
    QWidget *m_viewport;
    QList<Column> m_columns;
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

void fitColumn(QTableWidget &table, int column, int minimum, int ideal)
{
    // Through the item view's public face: the table's own override is protected.
    const QAbstractItemView &view = table;
    const int needed = std::max(table.horizontalHeader()->sectionSizeHint(column), view.sizeHintForColumn(column));
    table.setColumnWidth(column, std::clamp(needed, minimum, ideal));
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
