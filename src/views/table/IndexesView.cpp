/*
 * Lists a table's indexes in a read-only grid, with a text in its place when there are none. The
 * tab model owns the data; this view keeps no copy and refills the whole grid in refresh, which
 * runs once at construction and again whenever the model reports new indexes or a change in its
 * loading state.
 */
#include "views/table/IndexesView.h"

#include "session/TabModel.h"
#include "views/shared/SheetParts.h"
#include "views/table/MetadataTable.h"
#include "views/shared/PlainText.h"

#include <QGridLayout>
#include <QLabel>
#include <QTableWidget>

#include <algorithm>

namespace marlox {

namespace {

constexpr int kIndexIdeal = 240;
constexpr int kIndexMinimum = 140;
constexpr int kColumnsIdeal = 200;
constexpr int kColumnsMinimum = 120;

} // namespace

IndexesView::IndexesView(TabModel *tab, QWidget *parent) : QWidget(parent), m_tab(tab)
{
    setObjectName(QStringLiteral("indexesView"));
    auto *layers = new QGridLayout(this);
    layers->setContentsMargins(0, 0, 0, 0);
    // The index and columns widths move between their minimum and ideal as the cells need, while
    // the unique column is fixed at 50. The definition comes last because the header stretches its
    // last section over the remaining room.
    m_table = MetadataTable::make({{tr("Index"), kIndexIdeal, kIndexMinimum},
                                   {tr("Columns"), kColumnsIdeal, kColumnsMinimum},
                                   {tr("Unique"), 50, 50, true},
                                   {tr("Definition"), 300, 0}},
                                  this);
    m_table->setObjectName(QStringLiteral("indexesTable"));
    m_empty = new QLabel(tr("No indexes"), this);
    m_empty->setObjectName(QStringLiteral("noIndexes"));
    SheetParts::makeSecondary(*m_empty);
    layers->addWidget(m_table, 0, 0);
    // Table and text share one grid cell, so the text floats centred over the empty table instead
    // of taking space from it.
    layers->addWidget(m_empty, 0, 0, Qt::AlignCenter);
    connect(tab, &TabModel::indexesInfoChanged, this, &IndexesView::refresh);
    connect(tab, &TabModel::structureLoadingChanged, this, &IndexesView::refresh);
    refresh();
}

void IndexesView::refresh()
{
    const QList<IndexInfo> &indexes = m_tab->indexesInfo();
    // An empty list while the structure is still loading does not yet mean that the table has no
    // indexes, which is why refresh also follows the loading signal.
    m_empty->setVisible(indexes.isEmpty() && !m_tab->structureLoading());
    m_empty->raise();
    m_table->clearContents();
    m_table->setRowCount(int(indexes.size()));
    const bool anyMarked = std::any_of(indexes.cbegin(), indexes.cend(),
                                       [](const IndexInfo &index) { return index.primary || index.unique; });
    // One marked index is enough to reserve a symbol's place in every row, so that names line up.
    // With a primary index and a plain one, the plain row gets a gap as wide as the key; with no
    // marks at all, names start at the left edge.
    const qsizetype places = anyMarked ? 1 : 0;
    for (int row = 0; row < indexes.size(); ++row) {
        const IndexInfo &index = indexes.at(row);
        // A primary index shows the key; the unique mark is for the other unique ones.
        QWidget *name = index.primary ? MetadataTable::symbolCell({{QStringLiteral("key.fill"), QString()}}, index.name,
                                                                  false, m_table, places)
            : index.unique ? MetadataTable::symbolCell({{QStringLiteral("1.circle"), tr("Unique")}}, index.name, false,
                                                       m_table, places)
                           : MetadataTable::symbolCell({}, index.name, false, m_table, places);
        m_table->setCellWidget(row, 0, name);
        m_table->setItem(row, 1, MetadataTable::textCell(index.columns.join(QStringLiteral(", ")), true));
        // This looks at unique alone, so an index that is both primary and unique shows the key
        // and also says yes here.
        m_table->setItem(row, 2, MetadataTable::textCell(index.unique ? tr("yes") : QString(), false, true));
        QTableWidgetItem *definition = MetadataTable::textCell(index.definition, true, true);
        definition->setToolTip(plainToolTip(index.definition));
        m_table->setItem(row, 3, definition);
    }
}

} // namespace marlox
