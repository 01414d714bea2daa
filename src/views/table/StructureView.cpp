/*
 * Shows the columns of a tab's table, with keys, types, defaults and references, under a header
 * with the table's size and row estimate. The data belongs to the tab and its session: their
 * signals call refresh(), which rebuilds the rows from scratch and keeps no copy. Control leaves
 * the view in two ways, through a reference link that opens another table in the session, and
 * through the edit button, which hands a design request to the AppModel.
 */
#include "views/table/StructureView.h"

#include "app/AppModel.h"
#include "model/RowUndoEntry.h"
#include "session/Session.h"
#include "session/TabModel.h"
#include "views/shared/ByteCount.h"
#include "views/shared/Divider.h"
#include "views/shared/Fonts.h"
#include "views/shared/Icons.h"
#include "views/shared/SheetParts.h"
#include "views/shared/SystemColors.h"
#include "views/table/MetadataTable.h"
#include "views/shared/PlainText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace marlox {

namespace {

// Column indexes of the table, counted from 0. The order has to match the list given to
// MetadataTable::make() in the constructor, or cells land under the wrong titles.
enum Column { ordinal, name, type, nullable, defaultValue, references };

// Makes a secondary label for the header. Its text is set later by refresh(), as plain text, so
// nothing in it is read as markup.
QLabel *headerText(QWidget *parent, const QString &name)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setObjectName(name);
    label->setFont(Fonts::callout());
    SheetParts::makeSecondary(*label);
    return label;
}

} // namespace

StructureView::StructureView(TabModel *tab, QWidget *parent) : QWidget(parent), m_tab(tab)
{
    setObjectName(QStringLiteral("structureView"));
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);

    m_header = new QWidget(this);
    m_header->setObjectName(QStringLiteral("structureHeader"));
    auto *header = new QHBoxLayout(m_header);
    header->setContentsMargins(10, 6, 10, 6);
    header->setSpacing(12);
    m_name = new QLabel(m_header);
    m_name->setTextFormat(Qt::PlainText);
    m_name->setObjectName(QStringLiteral("tableName"));
    QFont nameFont = Fonts::callout();
    nameFont.setWeight(QFont::DemiBold);
    m_name->setFont(nameFont);
    m_size = headerText(m_header, QStringLiteral("tableSize"));
    m_estimate = headerText(m_header, QStringLiteral("rowEstimate"));
    m_columnCount = headerText(m_header, QStringLiteral("columnCount"));
    m_edit = new QPushButton(tr("Edit Structure…"), m_header);
    m_edit->setObjectName(QStringLiteral("editStructure"));
    connect(m_edit, &QPushButton::clicked, this, &StructureView::editStructure);
    for (QWidget *item : {static_cast<QWidget *>(m_name), static_cast<QWidget *>(m_size),
                          static_cast<QWidget *>(m_estimate), static_cast<QWidget *>(m_columnCount)})
        header->addWidget(item);
    header->addStretch(1);
    header->addWidget(m_edit);
    stack->addWidget(m_header);
    auto *line = new Divider(this);
    stack->addWidget(line);
    // The header is for table tabs, so its divider is hidden for other kinds; refresh() makes the
    // same test for the header itself.
    line->setVisible(tab->state().kind.kind == TabKind::table);

    // Listed in the order of the Column enum. The number and the nullable mark need little room
    // and have fixed widths; the others flex.
    m_table = MetadataTable::make({{QStringLiteral("#"), 30, 30, true},
                                   {tr("Column"), 200, 120},
                                   {tr("Type"), 180, 100},
                                   {tr("Nullable"), 60, 60, true},
                                   {tr("Default"), 160, 0},
                                   {tr("References"), 200, 120}},
                                  this);
    m_table->setObjectName(QStringLiteral("columnsTable"));
    stack->addWidget(m_table, 1);

    for (auto changed : {&TabModel::columnsInfoChanged, &TabModel::foreignKeysChanged, &TabModel::stateChanged})
        connect(tab, changed, this, &StructureView::refresh);
    Session *session = tab->session();
    // These feed the header: the table's size, its row estimate and whether editing is offered.
    for (auto changed : {&Session::tableSizesChanged, &Session::schemasChanged, &Session::configChanged})
        connect(session, changed, this, &StructureView::refresh);
    refresh();
}

// Fills the header and all rows again on any signal. The cells are new each time, so nothing
// outside should hold on to one.
void StructureView::refresh()
{
    const TabModel &tab = *m_tab;
    const Session &session = *tab.session();
    const bool isTable = tab.state().kind.kind == TabKind::table;
    const TableRef &ref = tab.state().kind.tableRef;
    m_header->setVisible(isTable);
    if (isTable) {
        m_name->setText(plainTableName(ref));
        // A size that is not known is not the same as zero, so the label is hidden instead of
        // showing 0 bytes.
        const auto size = session.tableSizes().constFind(ref);
        m_size->setVisible(size != session.tableSizes().constEnd());
        if (size != session.tableSizes().constEnd())
            m_size->setText(byteCount(*size));
        // Stays empty both when the table is not in the session's list and when its entry has no
        // estimate; either way the label is hidden. An estimate of 12345 reads "~12,345 rows" in
        // an English locale.
        std::optional<qint64> estimate;
        for (const TableInfo &info : session.allTables()) {
            if (info.ref == ref) {
                estimate = info.estimatedRows;
                break;
            }
        }
        m_estimate->setVisible(estimate.has_value());
        if (estimate)
            m_estimate->setText(u'~' + QLocale().toString(*estimate) + tr(" rows"));
        m_columnCount->setText(QString::number(tab.columnsInfo().size()) + tr(" columns"));
        const ConnectionConfig &config = session.config();
        // Editing is offered for neither Mongo connections, read-only connections nor views.
        m_edit->setVisible(config.kind != DatabaseKind::mongo && !config.readOnly && !ref.isView);
    }

    const QList<ColumnInfo> &columns = tab.columnsInfo();
    const QList<ForeignKeyInfo> &keys = tab.foreignKeys();
    // Rows without a foreign key put nothing in the References cell, so the old contents have to
    // go before the rows are filled again.
    m_table->clearContents();
    m_table->setRowCount(int(columns.size()));
    // Foreign keys are matched to a column by its name.
    const auto referencing = [&keys](const ColumnInfo &column) {
        return std::any_of(keys.cbegin(), keys.cend(), [&column](const ForeignKeyInfo &fk) { return fk.column == column.name; });
    };
    // The largest number of symbols that any one column has, from 0 to 2. It has to be known
    // before the first name cell is made: if one column is both a primary and a foreign key, every
    // name is given the room of two symbols, even those with none.
    qsizetype places = 0;
    for (const ColumnInfo &column : columns)
        places = std::max(places, qsizetype(column.pkPosition.has_value()) + qsizetype(referencing(column)));
    for (int row = 0; row < columns.size(); ++row) {
        const ColumnInfo &column = columns.at(row);
        m_table->setItem(row, ordinal, MetadataTable::textCell(QString::number(column.ordinal), false, true));
        // Takes the first foreign key of the column. Where a column takes part in several, the
        // link below leads to that first one.
        const auto key = std::find_if(keys.begin(), keys.end(),
                                      [&column](const ForeignKeyInfo &fk) { return fk.column == column.name; });
        std::initializer_list<std::pair<QString, QString>> none{};
        const std::pair<QString, QString> pk{QStringLiteral("key.fill"), tr("Primary key")};
        const std::pair<QString, QString> fk{QStringLiteral("link"), tr("Foreign key")};
        const bool isKey = column.pkPosition.has_value();
        const bool isReference = key != keys.end();
        // The primary key symbol comes before the foreign key one. The name is bold for primary
        // key columns and not for a column that is just a reference.
        QWidget *nameCell = isKey && isReference ? MetadataTable::symbolCell({pk, fk}, column.name, true, m_table, places)
            : isKey                                ? MetadataTable::symbolCell({pk}, column.name, true, m_table, places)
            : isReference                          ? MetadataTable::symbolCell({fk}, column.name, false, m_table, places)
                                                   : MetadataTable::symbolCell(none, column.name, false, m_table, places);
        m_table->setCellWidget(row, name, nameCell);
        m_table->setItem(row, type, MetadataTable::textCell(column.type, true));
        auto *nullCell = new QTableWidgetItem;
        const QString mark = column.nullable ? QStringLiteral("checkmark") : QStringLiteral("xmark");
        // Nullable in the secondary colour, NOT NULL in the primary one.
        nullCell->setIcon(QIcon(Icons::tinted(mark, 14,
                                              column.nullable ? SystemColors::secondaryText(m_table)
                                                              : m_table->palette().color(QPalette::Text))));
        // The cell shows a picture and no text, so the symbol's name is kept as data to tell which
        // mark it holds.
        nullCell->setData(Qt::UserRole, mark);
        m_table->setItem(row, nullable, nullCell);
        // A column without a default gets an empty cell. The tooltip repeats the whole expression,
        // which helps where a long one is cut.
        QTableWidgetItem *defaultCell = MetadataTable::textCell(column.defaultValue.value_or(QString()), true, true);
        defaultCell->setToolTip(plainToolTip(column.defaultValue.value_or(QString())));
        m_table->setItem(row, defaultValue, defaultCell);
        if (isReference) {
            // A copy, because the click comes later, when the tab's list of keys may have been
            // replaced.
            const TableRef referenced = key->refTable;
            auto *link = new QPushButton(plainTableName(referenced) + u'.' + key->refColumn, m_table);
            link->setObjectName(QStringLiteral("reference"));
            link->setFlat(true);
            link->setCursor(Qt::PointingHandCursor);
            link->setFont(Fonts::callout());
            link->setStyleSheet(QStringLiteral("QPushButton { color: palette(link); border: none; text-align: left;"
                                               " padding: 0 4px; }"));
            Session *session = m_tab->session();
            // The session is the context object, so the connection ends with it and the captured
            // pointer is not used after that. The lambda needs nothing from this view.
            connect(link, &QPushButton::clicked, session, [session, referenced] { session->openTable(referenced); });
            m_table->setCellWidget(row, references, link);
        }
    }
}

// Opens no editor itself: it sets a request on the AppModel that names the session and the table.
void StructureView::editStructure()
{
    Session *session = m_tab->session();
    // When the session's app is null or is not an AppModel, the cast gives null and the click does
    // nothing.
    auto *app = qobject_cast<AppModel *>(session->app());
    if (!app)
        return;
    // Each click makes a new id, so a second request for the same table still differs from the
    // first.
    app->setDesignRequest(DesignRequest{QUuid::createUuid(), session->id(), m_tab->state().kind.tableRef});
}

} // namespace marlox
