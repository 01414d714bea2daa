#include "views/bottom/RowTableSetup.h"

#include "views/shared/Fonts.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QTableView>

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
