/*
 * Edits the design of a new or an existing table and shows the script that would carry it out.
 * m_design is the single source: the fields write into it, looking up their entry by id, and then
 * call refresh, which derives the script, the notes and the buttons from it. Adding or deleting an
 * entry also rebuilds the rows concerned. The constructor builds the widgets and starts load,
 * which fills the design of an existing table; applyAsking leads to apply, which runs the script
 * and either closes the sheet or shows how far it got.
 */
#include "views/schema/TableDesignerSheet.h"

#include "app/WorkGuards.h"
#include "model/CountedNoun.h"
#include "session/Session.h"
#include "views/schema/DesignTypeSuggestions.h"
#include "views/shared/ErrorBanner.h"
#include "views/shared/Fonts.h"
#include "views/shared/Icons.h"
#include "views/shared/SheetParts.h"
#include "views/window/LossConfirmation.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace marlox {

namespace {

constexpr int kMostStatementsHeight = 160;
// The columns table's height where the sheet has room, in design points; a design with
// more columns than that shows opens taller, with room for this many rows, and more scroll.
constexpr int kIdealColumnsHeight = 200;
constexpr int kOpeningColumnRows = 10;

// The order has to match the header labels set in the constructor, and the count the six columns
// the table is made with.
enum ColumnsColumn { nameColumn, typeColumn, nullColumn, defaultColumn, keyColumn, deleteColumnButton };

QLabel *sectionTitle(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    QFont font = Fonts::ui(11);
    font.setWeight(QFont::DemiBold);
    label->setFont(font);
    return label;
}

// The table of the design's columns asks for its ideal height, or for the room of its rows
// up to a number of them: the sheet opens with its columns in view.
class ColumnRows : public QTableWidget {
public:
    using QTableWidget::QTableWidget;

    // With a header of 25, rows of 30 and a frame of 1, four rows need 147 and the ideal height
    // wins if it is 200 pixels; fifteen rows count as ten and ask for 327.
    QSize sizeHint() const override
    {
        const int rows = std::min(rowCount(), kOpeningColumnRows);
        const int height = horizontalHeader()->sizeHint().height() + rows * verticalHeader()->defaultSectionSize()
            + 2 * frameWidth();
        return {QTableWidget::sizeHint().width(), std::max(height, Fonts::pixels(kIdealColumnsHeight))};
    }
};

// Moves a field back to its start when it is left: a long value's start names it (a
// default's function), its end alone does not.
class StartWhenLeft : public QObject {
public:
    using QObject::QObject;

protected:
    // The cast holds because field() installs this filter on line edits only. The event is passed
    // on, so the edit still handles losing the focus itself.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::FocusOut)
            static_cast<QLineEdit *>(watched)->setCursorPosition(0);
        return QObject::eventFilter(watched, event);
    }
};

// Both the initial cursor position and the filter keep the start of a long value in view. The
// filter is a child of the edit and is deleted with it.
QLineEdit *field(const QString &text, const QString &placeholder, QWidget *parent)
{
    auto *edit = new QLineEdit(text, parent);
    edit->setPlaceholderText(placeholder);
    edit->setCursorPosition(0);
    edit->installEventFilter(new StartWhenLeft(edit));
    return edit;
}

QToolButton *deleteButton(QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setIcon(Icons::symbol(QStringLiteral("minus.circle")));
    button->setAutoRaise(true);
    button->setAccessibleName(QStringLiteral("Delete"));
    button->setToolTip(QStringLiteral("Delete"));
    return button;
}

// A checkbox centred in its table cell.
QWidget *centredCheckBox(bool checked, QCheckBox **box, QWidget *parent)
{
    auto *cell = new QWidget(parent);
    auto *row = new QHBoxLayout(cell);
    row->setContentsMargins(0, 0, 0, 0);
    *box = new QCheckBox(cell);
    (*box)->setChecked(checked);
    row->addWidget(*box, 0, Qt::AlignCenter);
    return cell;
}

// Deleting a layout item does not delete its widget, so both are dealt with here. The widget is
// hidden at once but deleted later, because the call can come from the click of a delete button
// inside the very row that goes.
void clearRows(QVBoxLayout *rows)
{
    while (QLayoutItem *item = rows->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
}

// With a schema the label reads like \"public.users\", without one just \"users\".
QString tableLabel(const TableRef &table)
{
    return table.schema ? *table.schema + u'.' + table.name : table.name;
}

// Returns null when no entry has the id. The pointer leads into the list itself, so it is good
// only until the list next changes.
template <typename T>
T *byID(QList<T> &list, const QUuid &id)
{
    const auto found = std::find_if(list.begin(), list.end(), [&](const T &item) { return item.id == id; });
    return found == list.end() ? nullptr : &*found;
}

} // namespace

TableDesignerSheet::TableDesignerSheet(Session &session, std::optional<TableRef> existing, QWidget *parent)
    : QDialog(parent), m_session(&session), m_existing(std::move(existing))
{
    setObjectName(QStringLiteral("tableDesignerSheet"));
    // m_session is already set by the initializer list, which kind() relies on.
    const DatabaseKind engine = kind();
    // An existing table keeps its own schema, a new SQLite table has none, and any other new table
    // starts in the session's default schema.
    m_design.schema = m_existing ? m_existing->schema
                      : engine == DatabaseKind::sqlite ? std::nullopt
                                                       : session.defaultSchema();
    m_design.name = m_existing ? m_existing->name : QString();
    // Whether this is set decides in statements() between altering and creating.
    m_design.originalName = m_existing ? std::optional(m_existing->name) : std::nullopt;
    // A new table starts with one column, a primary key named id that does not allow null.
    if (!m_existing) {
        DesignColumn id;
        id.name = QStringLiteral("id");
        id.type = DesignTypeSuggestions::newTableKeyType(engine);
        id.nullable = false;
        id.primaryKey = true;
        m_design.columns.append(id);
    }
    setWindowTitle(headline());

    QVBoxLayout *stack = SheetParts::setUp(*this, 820, 10);
    buildHeader(stack);

    stack->addWidget(sectionTitle(QStringLiteral("Columns"), this));
    m_columns = new ColumnRows(0, 6, this);
    m_columns->setObjectName(QStringLiteral("designColumns"));
    m_columns->setHorizontalHeaderLabels({"Name", "Type", "Null", "Default", "PK", QString()});
    m_columns->verticalHeader()->hide();
    m_columns->setSelectionMode(QAbstractItemView::NoSelection);
    m_columns->setFocusPolicy(Qt::NoFocus);
    // Tab moves between the fields of the rows, not between the table's cells.
    m_columns->setTabKeyNavigation(false);
    QHeaderView *header = m_columns->horizontalHeader();
    header->setSectionResizeMode(nameColumn, QHeaderView::Stretch);
    header->setSectionResizeMode(typeColumn, QHeaderView::Stretch);
    header->setSectionResizeMode(defaultColumn, QHeaderView::Stretch);
    // These three columns hold only a checkbox or a button and keep a fixed width; the name, type
    // and default columns share what is left.
    for (const auto &[column, width] : {std::pair{nullColumn, 36}, {keyColumn, 30}, {deleteColumnButton, 28}}) {
        header->setSectionResizeMode(column, QHeaderView::Fixed);
        m_columns->setColumnWidth(column, width);
    }
    // The columns take the sheet's room the statements do not need: six rows scrolled
    // beside a box of statements kept tall for lines it did not have.
    m_columns->setMinimumHeight(140);
    stack->addWidget(m_columns, 1);

    auto *adders = new QHBoxLayout;
    adders->setSpacing(6);
    const auto adder = [&](const QString &text, void (TableDesignerSheet::*add)()) {
        auto *button = new QPushButton(Icons::symbol(QStringLiteral("plus")), text, this);
        button->setFont(Fonts::ui(11));
        // Push buttons in a dialog are auto-default, so without this Enter in a text field could
        // press one of them and add an entry.
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, add);
        adders->addWidget(button);
    };
    adder(QStringLiteral("Column"), &TableDesignerSheet::addColumn);
    adder(QStringLiteral("Index"), &TableDesignerSheet::addIndex);
    if (engine != DatabaseKind::mongo)
        adder(QStringLiteral("Foreign key"), &TableDesignerSheet::addForeignKey);
    adders->addStretch(1);
    stack->addLayout(adders);

    // The title and the rows share one widget, so that rebuildIndexes can hide both together while
    // there are no indexes. The foreign keys below work the same way.
    m_indexSection = new QWidget(this);
    auto *indexColumn = new QVBoxLayout(m_indexSection);
    indexColumn->setContentsMargins(0, 0, 0, 0);
    indexColumn->addWidget(sectionTitle(QStringLiteral("Indexes"), m_indexSection));
    m_indexRows = new QVBoxLayout;
    indexColumn->addLayout(m_indexRows);
    stack->addWidget(m_indexSection);

    m_keySection = new QWidget(this);
    auto *keyColumn = new QVBoxLayout(m_keySection);
    keyColumn->setContentsMargins(0, 0, 0, 0);
    keyColumn->addWidget(sectionTitle(QStringLiteral("Foreign keys"), m_keySection));
    m_keyRows = new QVBoxLayout;
    keyColumn->addLayout(m_keyRows);
    stack->addWidget(m_keySection);

    stack->addWidget(sectionTitle(QStringLiteral("Statements"), this));
    m_preview = SheetParts::sqlBox(QString(), 0, kMostStatementsHeight, this);
    m_preview->setObjectName(QStringLiteral("designStatements"));
    m_preview->setFont(Fonts::fixed(10));
    stack->addWidget(m_preview);

    m_banner = new ErrorBanner(DatabaseError(), {}, {}, this);
    m_banner->hide();
    stack->addWidget(m_banner);
    m_appliedNote = new QLabel(this);
    m_appliedNote->setTextFormat(Qt::PlainText);
    m_appliedNote->setObjectName(QStringLiteral("appliedNote"));
    m_appliedNote->setWordWrap(true);
    m_appliedNote->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_appliedNote->setFont(Fonts::fixed(10));
    m_appliedNote->hide();
    stack->addWidget(m_appliedNote);

    // Beside runnable statements, comment lines list changes the engine cannot make.
    m_notMade = new QLabel(this);
    m_notMade->setObjectName(QStringLiteral("notMadeNote"));
    m_notMade->setTextFormat(Qt::PlainText);
    m_notMade->setWordWrap(true);
    SheetParts::makeSecondary(*m_notMade);
    m_notMade->hide();
    stack->addWidget(m_notMade);

    QHBoxLayout *footer = SheetParts::trailingButtonRow();
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setAutoDefault(false);
    connect(m_cancel, &QPushButton::clicked, this, &TableDesignerSheet::reject);
    m_main = new QPushButton(this);
    m_main->setObjectName(QStringLiteral("applyDesign"));
    m_main->setFocusPolicy(Qt::NoFocus);
    SheetParts::makeProminent(*m_main);
    connect(m_main, &QPushButton::clicked, this, [this] {
        if (m_main->isEnabled())
            applyAsking();
    });
    footer->addWidget(m_cancel);
    footer->addWidget(m_main);
    stack->addLayout(footer);

    // The rebuilds and refresh use the widgets made above, so they come after all of them. load()
    // is last: for a new table it finishes at once, while for an existing one it may suspend and
    // return here, with the sheet showing an empty script until the design arrives.
    rebuildColumns();
    rebuildIndexes();
    rebuildForeignKeys();
    refresh();
    load();
}

// Without a session the answer is postgres, so that dialect() and the type suggestions still have
// a kind to work with.
DatabaseKind TableDesignerSheet::kind() const
{
    return m_session ? m_session->config().kind : DatabaseKind::postgres;
}

SQLDialect TableDesignerSheet::dialect() const
{
    return SQLDialect::forKind(kind());
}

QString TableDesignerSheet::headline() const
{
    return m_existing ? QStringLiteral("Design ") + tableLabel(*m_existing) : QStringLiteral("New table");
}

void TableDesignerSheet::buildHeader(QVBoxLayout *stack)
{
    auto *row = new QHBoxLayout;
    m_headline = new QLabel(headline(), this);
    m_headline->setTextFormat(Qt::PlainText);
    m_headline->setFont(Fonts::headline());
    row->addWidget(m_headline);
    row->addStretch(1);
    // Only a new table can choose its schema, and SQLite has none to offer. m_session is used
    // unchecked because this runs from the constructor, which has just set it.
    if (!m_existing && kind() != DatabaseKind::sqlite) {
        row->addWidget(new QLabel(QStringLiteral("Schema"), this));
        m_schema = new QComboBox(this);
        m_schema->setObjectName(QStringLiteral("designSchema"));
        m_schema->setFixedWidth(220);
        for (const SchemaInfo &schema : m_session->schemas())
            m_schema->addItem(schema.name);
        // A schema that is not in the list gives index -1, so the box shows no choice while the
        // design keeps its value.
        m_schema->setCurrentIndex(m_schema->findText(m_design.schema.value_or(QString()), Qt::MatchExactly));
        connect(m_schema, &QComboBox::activated, this, [this](int index) {
            m_design.schema = m_schema->itemText(index);
            refresh();
        });
        row->addWidget(m_schema);
    }
    m_name = field(m_design.name, QStringLiteral("Table name"), this);
    m_name->setObjectName(QStringLiteral("designTableName"));
    m_name->setFixedWidth(220);
    // textEdited reports typing only, so the setText in load() does not come back here as an edit.
    connect(m_name, &QLineEdit::textEdited, this, [this](const QString &text) {
        m_design.name = text;
        refresh();
    });
    // A placeholder goes once the field holds a name: the label stays.
    auto *nameLabel = new QLabel(QStringLiteral("Table name"), this);
    nameLabel->setBuddy(m_name);
    row->addWidget(nameLabel);
    row->addWidget(m_name);
    stack->addLayout(row);
}

// Until an existing table has been read, the design does not describe it, and a script made from
// it would be meaningless; the empty list also keeps the main button disabled.
QStringList TableDesignerSheet::statements() const
{
    if (m_existing && !m_loaded)
        return {};
    return m_design.originalName ? m_design.alterSQL(dialect()) : m_design.createSQL(dialect());
}

// Brings everything derived from the design and the apply state up to date. It does not touch the
// editing rows, so it can run on each keystroke without disturbing the field being typed in.
void TableDesignerSheet::refresh()
{
    const QStringList list = statements();
    const QString text = list.isEmpty() ? QStringLiteral("-- nothing to change") : TableDesign::scriptText(list);
    // Setting the text resets the scroll position and the selection, so it is left alone when the
    // script is the same.
    if (m_preview->toPlainText() != text) {
        m_preview->setPlainText(text);
        // The box is as tall as its text up to the limit.
        m_preview->setFixedHeight(std::min(SheetParts::wholeTextHeight(*m_preview), kMostStatementsHeight));
    }

    if (m_error)
        m_banner->setError(*m_error);
    m_banner->setVisible(m_error.has_value());
    m_appliedNote->setVisible(!m_applied.isEmpty());
    m_appliedNote->setText(QStringLiteral("These statements ran before the error and stay applied:\n")
                           + m_applied.join(QStringLiteral(";\n")) + u';');

    const qsizetype comments = std::count_if(list.cbegin(), list.cend(), &TableDesign::isComment);
    // Also true for an empty list, where both counts are 0.
    const bool onlyComments = comments == list.size();
    const QString action = m_existing ? QStringLiteral("Apply Changes") : QStringLiteral("Create Table");
    // With one comment among three statements the note appears and the button works. When both of
    // two statements are comments there is nothing to run: the button is disabled and the note
    // stays hidden.
    m_notMade->setVisible(comments > 0 && !onlyComments);
    m_notMade->setText(action + QStringLiteral(" will not make the ")
                       + counted(comments, QStringLiteral("change"), QStringLiteral("changes"))
                       + QStringLiteral(" on lines that start with \"--\"."));
    m_main->setText(m_applying ? QStringLiteral("Applying…") : action);
    m_main->setEnabled(!m_applying && !m_design.name.isEmpty() && !list.isEmpty() && !onlyComments);
    m_cancel->setEnabled(!m_applying);
}

// Discards the rows and builds them again from the design. This replaces the field that has the
// focus, so it is called when the set of columns changes and not on typing.
void TableDesignerSheet::rebuildColumns()
{
    m_columns->setRowCount(0);
    const QStringList suggestions = DesignTypeSuggestions::forKind(kind());
    for (const DesignColumn &column : std::as_const(m_design.columns)) {
        const int row = m_columns->rowCount();
        m_columns->insertRow(row);
        const QUuid id = column.id;
        // The handlers keep the column's id rather than its row or address, since adding, deleting
        // and load() move or replace the entries. An edit whose column is gone is dropped.
        const auto edit = [this, id](auto change) {
            if (DesignColumn *target = byID(m_design.columns, id)) {
                change(*target);
                refresh();
            }
        };

        QLineEdit *name = field(column.name, QString(), m_columns);
        // The foreign-key rows offer the column names in their lists, so a renamed column means
        // building those rows again. The column rows stay, which keeps the cursor in this field.
        connect(name, &QLineEdit::textEdited, this, [this, edit](const QString &text) {
            edit([&](DesignColumn &c) { c.name = text; });
            rebuildForeignKeys();
        });
        m_columns->setCellWidget(row, nameColumn, name);

        auto *typeCell = new QWidget(m_columns);
        auto *typeRow = new QHBoxLayout(typeCell);
        typeRow->setContentsMargins(0, 0, 0, 0);
        typeRow->setSpacing(2);
        QLineEdit *type = field(column.type, QString(), typeCell);
        connect(type, &QLineEdit::textEdited, this,
                [edit](const QString &text) { edit([&](DesignColumn &c) { c.type = text; }); });
        auto *menuButton = new QToolButton(typeCell);
        menuButton->setIcon(Icons::symbol(QStringLiteral("chevron.down")));
        menuButton->setAutoRaise(true);
        menuButton->setFixedWidth(22);
        menuButton->setPopupMode(QToolButton::InstantPopup);
        menuButton->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; }"));
        menuButton->setAccessibleName(QStringLiteral("Type suggestions"));
        auto *menu = new QMenu(menuButton);
        for (const QString &suggestion : suggestions) {
            // setText does not emit textEdited, so the chosen type has to be written into the
            // design here as well.
            menu->addAction(suggestion, this, [edit, type, suggestion] {
                type->setText(suggestion);
                edit([&](DesignColumn &c) { c.type = suggestion; });
            });
        }
        menuButton->setMenu(menu);
        typeRow->addWidget(type, 1);
        typeRow->addWidget(menuButton);
        m_columns->setCellWidget(row, typeColumn, typeCell);

        QCheckBox *nullable = nullptr;
        m_columns->setCellWidget(row, nullColumn, centredCheckBox(column.nullable, &nullable, m_columns));
        nullable->setAccessibleName(QStringLiteral("Null"));
        // Connected after the checkbox got its initial state, because toggled also fires for
        // changes made in code and filling the row must not count as an edit.
        connect(nullable, &QCheckBox::toggled, this,
                [edit](bool on) { edit([&](DesignColumn &c) { c.nullable = on; }); });

        QLineEdit *defaultValue = field(column.defaultValue, QStringLiteral("expression"), m_columns);
        connect(defaultValue, &QLineEdit::textEdited, this,
                [edit](const QString &text) { edit([&](DesignColumn &c) { c.defaultValue = text; }); });
        m_columns->setCellWidget(row, defaultColumn, defaultValue);

        QCheckBox *key = nullptr;
        m_columns->setCellWidget(row, keyColumn, centredCheckBox(column.primaryKey, &key, m_columns));
        key->setAccessibleName(QStringLiteral("PK"));
        // The primary key of an existing table is not changed here.
        key->setEnabled(!m_existing);
        connect(key, &QCheckBox::toggled, this, [edit](bool on) { edit([&](DesignColumn &c) { c.primaryKey = on; }); });

        QToolButton *remove = deleteButton(m_columns);
        connect(remove, &QToolButton::clicked, this, [this, id] { deleteColumn(id); });
        m_columns->setCellWidget(row, deleteColumnButton, remove);
    }
}

// Builds the index rows again from the design; like the columns, each row finds its entry by id
// when it is edited.
void TableDesignerSheet::rebuildIndexes()
{
    clearRows(m_indexRows);
    m_indexSection->setVisible(!m_design.indexes.isEmpty());
    for (const DesignIndex &index : std::as_const(m_design.indexes)) {
        const QUuid id = index.id;
        const auto edit = [this, id](auto change) {
            if (DesignIndex *target = byID(m_design.indexes, id)) {
                change(*target);
                refresh();
            }
        };
        auto *rowWidget = new QWidget(m_indexSection);
        auto *row = new QHBoxLayout(rowWidget);
        row->setContentsMargins(0, 0, 0, 0);
        QLineEdit *name = field(index.name, QStringLiteral("name (optional)"), rowWidget);
        name->setFixedWidth(180);
        connect(name, &QLineEdit::textEdited, this, [edit](const QString &t) { edit([&](DesignIndex &i) { i.name = t; }); });
        QLineEdit *columns = field(index.columns, QStringLiteral("columns, comma separated"), rowWidget);
        connect(columns, &QLineEdit::textEdited, this,
                [edit](const QString &t) { edit([&](DesignIndex &i) { i.columns = t; }); });
        auto *unique = new QCheckBox(QStringLiteral("Unique"), rowWidget);
        unique->setChecked(index.unique);
        connect(unique, &QCheckBox::toggled, this, [edit](bool on) { edit([&](DesignIndex &i) { i.unique = on; }); });
        // An index that is already in the database can only be deleted here; to change it, the
        // user deletes it and adds another.
        for (QWidget *widget : {static_cast<QWidget *>(name), static_cast<QWidget *>(columns), static_cast<QWidget *>(unique)})
            widget->setEnabled(!index.existing);
        QToolButton *remove = deleteButton(rowWidget);
        connect(remove, &QToolButton::clicked, this, [this, id] { deleteIndex(id); });
        row->addWidget(name);
        row->addWidget(columns, 1);
        row->addWidget(unique);
        row->addWidget(remove);
        m_indexRows->addWidget(rowWidget);
    }
}

// Besides the keys themselves the rows depend on the column names and on the session's tables,
// which is why renaming or deleting a column leads here too.
void TableDesignerSheet::rebuildForeignKeys()
{
    clearRows(m_keyRows);
    m_keySection->setVisible(!m_design.foreignKeys.isEmpty());
    QStringList columnNames;
    for (const DesignColumn &column : std::as_const(m_design.columns)) {
        // A column without a name cannot be referred to yet and is not offered.
        if (!column.name.isEmpty())
            columnNames.append(column.name);
    }
    QList<TableRef> tables;
    if (m_session) {
        for (const TableInfo &table : m_session->allTables()) {
            if (!table.ref.isView)
                tables.append(table.ref);
        }
    }
    for (const DesignFK &key : std::as_const(m_design.foreignKeys)) {
        const QUuid id = key.id;
        const auto edit = [this, id](auto change) {
            if (DesignFK *target = byID(m_design.foreignKeys, id)) {
                change(*target);
                refresh();
            }
        };
        auto *rowWidget = new QWidget(m_keySection);
        auto *row = new QHBoxLayout(rowWidget);
        row->setContentsMargins(0, 0, 0, 0);
        auto *column = new QComboBox(rowWidget);
        column->setFixedWidth(150);
        column->addItems(columnNames);
        // A key whose column is not among the names gives -1, and the box shows no choice.
        column->setCurrentIndex(columnNames.indexOf(key.column));
        connect(column, &QComboBox::activated, this, [edit, column](int index) {
            const QString name = column->itemText(index);
            edit([&](DesignFK &k) { k.column = name; });
        });
        auto *target = new QComboBox(rowWidget);
        target->setFixedWidth(200);
        int selected = -1;
        for (const TableRef &table : std::as_const(tables)) {
            // The count before the item is added is the index it is about to get. If no table
            // matches both schema and name, `selected` stays -1 and the box is left without a
            // choice.
            if (table.schema == key.refSchema && table.name == key.refTable)
                selected = target->count();
            target->addItem(tableLabel(table));
        }
        target->setCurrentIndex(selected);
        // The handler keeps its own copy of the list, so the index still means the same table if
        // the session's tables change while the row is shown.
        connect(target, &QComboBox::activated, this, [edit, tables](int index) {
            const TableRef table = tables.at(index);
            edit([&](DesignFK &k) {
                k.refSchema = table.schema;
                k.refTable = table.name;
            });
        });
        QLineEdit *refColumn = field(key.refColumn, QStringLiteral("column"), rowWidget);
        refColumn->setFixedWidth(120);
        connect(refColumn, &QLineEdit::textEdited, this,
                [edit](const QString &t) { edit([&](DesignFK &k) { k.refColumn = t; }); });
        // As with indexes, a key that is already in the database can be deleted but not edited.
        for (QWidget *widget : {static_cast<QWidget *>(column), static_cast<QWidget *>(target), static_cast<QWidget *>(refColumn)})
            widget->setEnabled(!key.existing);
        QToolButton *remove = deleteButton(rowWidget);
        connect(remove, &QToolButton::clicked, this, [this, id] { deleteForeignKey(id); });
        row->addWidget(column);
        row->addWidget(new QLabel(QStringLiteral("→"), rowWidget));
        row->addWidget(target);
        row->addWidget(refColumn);
        row->addWidget(remove);
        row->addStretch(1);
        m_keyRows->addWidget(rowWidget);
    }
}

// The entry goes into the design first, and the rows are then built from it, so the new column is
// the last row.
void TableDesignerSheet::addColumn()
{
    DesignColumn column;
    column.type = DesignTypeSuggestions::defaultType(kind());
    m_design.columns.append(column);
    rebuildColumns();
    refresh();
    // The new row is where the user types next.
    const int row = m_columns->rowCount() - 1;
    m_columns->scrollTo(m_columns->model()->index(row, nameColumn));
    if (QWidget *name = m_columns->cellWidget(row, nameColumn))
        name->setFocus(Qt::OtherFocusReason);
}

// Starts on the first column, or with no columns named when the design has none.
void TableDesignerSheet::addIndex()
{
    DesignIndex index;
    index.columns = m_design.columns.isEmpty() ? QString() : m_design.columns.first().name;
    m_design.indexes.append(index);
    rebuildIndexes();
    refresh();
}

void TableDesignerSheet::addForeignKey()
{
    DesignFK key;
    // addColumn appends, so a key added right after a column starts on that column.
    key.column = m_design.columns.isEmpty() ? QString() : m_design.columns.last().name;
    key.refSchema = m_design.schema;
    const QList<TableInfo> tables = m_session ? m_session->allTables() : QList<TableInfo>();
    key.refTable = tables.isEmpty() ? QString() : tables.first().ref.name;
    key.refColumn = QStringLiteral("id");
    m_design.foreignKeys.append(key);
    rebuildForeignKeys();
    refresh();
}

// A column with an original name is in the database, so its name goes to removedColumns; once it
// has left the list, nothing else would say that it has to be dropped. A column added in this
// sheet simply disappears. The name is recorded first, because removing the entry invalidates the
// pointer to it.
void TableDesignerSheet::deleteColumn(const QUuid &id)
{
    if (const DesignColumn *column = byID(m_design.columns, id); column && column->originalName)
        m_design.removedColumns.append(*column->originalName);
    m_design.columns.removeIf([&](const DesignColumn &column) { return column.id == id; });
    rebuildColumns();
    // The deleted column must also go from the lists the foreign keys choose from.
    rebuildForeignKeys();
    refresh();
}

// Only an index that exists in the database is remembered for removal, and as a whole entry rather
// than by name, since an index here may have no name.
void TableDesignerSheet::deleteIndex(const QUuid &id)
{
    if (const DesignIndex *index = byID(m_design.indexes, id); index && index->existing)
        m_design.removedIndexes.append(*index);
    m_design.indexes.removeIf([&](const DesignIndex &index) { return index.id == id; });
    rebuildIndexes();
    refresh();
}

// Follows deleteIndex: an existing key is copied to removedFKs before it leaves the list, a new
// one is just dropped.
void TableDesignerSheet::deleteForeignKey(const QUuid &id)
{
    if (const DesignFK *key = byID(m_design.foreignKeys, id); key && key->existing)
        m_design.removedFKs.append(*key);
    m_design.foreignKeys.removeIf([&](const DesignFK &key) { return key.id == id; });
    rebuildForeignKeys();
    refresh();
}

// Cancel, Escape and closing the window all come through here, so this one check covers them.
void TableDesignerSheet::reject()
{
    // The statements run on whatever the sheet does; it stays to show how they ended.
    if (m_applying)
        return;
    QDialog::reject();
}

// Reads the existing table into m_design. The constructor starts it without waiting; apply()
// awaits it to read the table again after a partial run. `self` tells after the wait whether the
// sheet still exists.
QCoro::Task<void> TableDesignerSheet::load()
{
    const QPointer<TableDesignerSheet> self(this);
    const QPointer<Session> session = m_session;
    // With no table to read or no connection to read it from, the design stands as it is and
    // counts as loaded.
    if (!m_existing || !session || !session->connection()) {
        m_loaded = true;
        refresh();
        co_return;
    }
    // A copy in the coroutine, so the table being read does not depend on the sheet's member
    // during the wait.
    const TableRef table = *m_existing;
    std::optional<TableDesign> loaded;
    std::optional<DatabaseError> failure;
    try {
        loaded = co_await session->loadTableDesign(table);
    } catch (const DatabaseError &error) {
        failure = error;
    } catch (const TaskCancelled &) {
        failure = DatabaseError(QStringLiteral("The connection changed while the table was read."));
    } catch (const std::exception &error) {
        failure = DatabaseError(QString::fromUtf8(error.what()));
    }
    // The sheet may have been destroyed during the wait, so no member is touched before this
    // check. Failures were therefore only kept in a local variable until now.
    if (!self)
        co_return;
    if (loaded)
        m_design = *loaded;
    // Assigned only on failure, so a successful read does not clear an error that is already
    // shown.
    if (failure)
        m_error = failure;
    // Has to come before refresh(), because statements() returns nothing until it is set.
    m_loaded = true;
    m_name->setText(m_design.name);
    rebuildColumns();
    rebuildIndexes();
    rebuildForeignKeys();
    refresh();
}

void TableDesignerSheet::applyAsking()
{
    // A changed table's tabs close: edits staged in them would be lost.
    const std::optional<QString> loss =
        m_existing && m_session ? tableChangeLoss(*m_session, *m_existing) : std::nullopt;
    // The answer can come after the sheet is gone, so the callback holds a guarded pointer and
    // checks it before applying.
    const QPointer<TableDesignerSheet> self(this);
    proceedUnlessLossRefused(this, loss, QStringLiteral("Apply the changes and discard the table's edits?"),
                             QStringLiteral("Apply Changes"), [self] {
                                 if (self)
                                     self->apply();
                             });
}

// Runs the script and waits for its outcome. Success closes the sheet; a failure keeps it open
// with the error and the statements that did run. If none ran, the design is left untouched for
// another try.
QCoro::Task<void> TableDesignerSheet::apply()
{
    if (m_applying || !m_session)
        co_return;
    const QPointer<TableDesignerSheet> self(this);
    const QPointer<Session> session = m_session;
    // Set before the first wait, so a second call returns at the top and reject() keeps the sheet
    // open. The refresh below shows the new state and takes away the error of an earlier run.
    m_applying = true;
    m_error.reset();
    m_applied.clear();
    refresh();

    // The script is taken once: edits made during the run do not alter it, and its first statement
    // is compared with the applied ones afterwards.
    const QStringList toRun = statements();
    const std::optional<TableRef> affecting = m_existing;
    const DesignApplyOutcome outcome = co_await session->applyTableDesign(toRun, affecting);
    if (!self)
        co_return;
    if (!outcome.error) {
        m_applying = false;
        refresh();
        accept();
        co_return;
    }
    m_error = outcome.error;
    m_applied = outcome.applied;
    if (!m_applied.isEmpty()) {
        // Part of the script is in the database: show the table as it is now, so that a
        // second apply runs only what is still missing. A new table that was created
        // becomes the table being altered.
        if (!m_existing && !toRun.isEmpty() && m_applied.contains(toRun.first())) {
            // Say the first statement created the table and a later one for an index failed: from
            // here on the sheet designs an existing table, and the title and the main button's
            // text follow.
            m_existing = TableRef{m_design.schema, m_design.name, false};
            m_headline->setText(headline());
            setWindowTitle(headline());
        }
        if (m_existing) {
            // While the table is read again, statements() must not build a script from the old
            // design.
            m_loaded = false;
            // A failed load() would put its own error in place of the one that stopped the script;
            // the user has to see the latter, so it is restored after the wait.
            const std::optional<DatabaseError> keep = m_error;
            co_await load();
            // This was a second wait, so the sheet may have gone during it as well.
            if (!self)
                co_return;
            m_error = keep;
        }
    }
    // Cleared only after the reload, so that the main button stays disabled and the sheet cannot
    // be cancelled while the table is being read.
    m_applying = false;
    refresh();
}

} // namespace marlox
