#include "views/table/MetadataTable.h"

#include "views/shared/Fonts.h"
#include "views/shared/Icons.h"
#include "views/shared/SystemColors.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QTableWidget>

#include <algorithm>

namespace marlox::MetadataTable {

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
std::optional<QColor> symbolTint(const QString &symbol)
{
    if (symbol == QLatin1String("key.fill"))
        return SystemColors::yellow();
    if (symbol == QLatin1String("link") || symbol == QLatin1String("1.circle"))
        return SystemColors::blue();
    return std::nullopt;
}

QPixmap symbolPixmap(const QString &symbol, int side)
{
    QPixmap pixmap = Icons::symbol(symbol).pixmap(side, side);
    if (const std::optional<QColor> tint = symbolTint(symbol)) {
        QPainter painter(&pixmap);
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(pixmap.rect(), *tint);
    }
    return pixmap;
}

} // namespace

QWidget *symbolCell(std::initializer_list<std::pair<QString, QString>> symbols, const QString &text, bool bold,
                    QWidget *parent)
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
        icon->setPixmap(symbolPixmap(symbol, side));
        icon->setToolTip(help);
        row->addWidget(icon);
    }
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
