#include "views/bottom/RowTableSetup.h"

#include "views/shared/Fonts.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>

namespace marlox::RowTableSetup {

namespace {

constexpr int kLeastRows = 3;

} // namespace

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

void fitColumns(QTableView &table, int flexible)
{
    QHeaderView *header = table.horizontalHeader();
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    header->setSectionResizeMode(flexible, QHeaderView::Stretch);
}

} // namespace marlox::RowTableSetup
