#include "views/bottom/RowTableSetup.h"

#include "views/shared/Fonts.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>

#include <algorithm>
#include <numeric>

namespace marlox::RowTableSetup {

QTableView *make(QAbstractItemModel *model, const QString &objectName, QWidget *parent)
{
    auto *table = new QTableView(parent);
    table->setObjectName(objectName);
    table->setModel(model);
    table->setFont(Fonts::callout());
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setWordWrap(false);
    table->setShowGrid(false);
    table->setFrameShape(QFrame::NoFrame);
    table->setContextMenuPolicy(Qt::CustomContextMenu);
    table->setTextElideMode(Qt::ElideRight);
    table->verticalHeader()->hide();
    // Uniform rows: a long list never measures its rows.
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table->verticalHeader()->setDefaultSectionSize(QFontMetrics(Fonts::callout()).height() + 8);
    table->horizontalHeader()->setHighlightSections(false);
    // A few whole rows under the column titles and a sideways scroll bar, however low the
    // window: the bottom pane opens tall enough for them.
    table->setMinimumHeight(table->horizontalHeader()->sizeHint().height() +
                            kLeastRows * table->verticalHeader()->defaultSectionSize() +
                            table->horizontalScrollBar()->sizeHint().height());
    return table;
}

void fixColumns(QTableView &table, const QList<QPair<int, int>> &widths, int flexible)
{
    QHeaderView *header = table.horizontalHeader();
    for (const auto &[column, width] : widths) {
        header->setSectionResizeMode(column, QHeaderView::Fixed);
        table.setColumnWidth(column, Fonts::pixels(width));
    }
    header->setSectionResizeMode(flexible, QHeaderView::Stretch);
}

QList<int> givingWay(const QList<int> &wanted, const QList<int> &least, int room)
{
    const auto total = [](const QList<int> &widths) { return std::accumulate(widths.cbegin(), widths.cend(), 0); };
    const auto capped = [&](int cap) {
        QList<int> widths;
        for (qsizetype column = 0; column < wanted.size(); ++column)
            widths.append(std::max(least.value(column), std::min(wanted[column], cap)));
        return widths;
    };
    if (total(wanted) <= room || total(capped(0)) > room)
        return wanted;
    // The widest cap at which they fit: every column wider than it gives way to it.
    int fitting = 0;
    int tooWide = *std::max_element(wanted.cbegin(), wanted.cend());
    while (tooWide - fitting > 1) {
        const int cap = (fitting + tooWide) / 2;
        (total(capped(cap)) <= room ? fitting : tooWide) = cap;
    }
    return capped(fitting);
}

} // namespace marlox::RowTableSetup
