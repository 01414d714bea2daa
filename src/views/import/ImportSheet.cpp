/*
 * Builds the CSV import dialog and keeps its widgets in step with one CSVImport model. What the
 * user does goes to the model through its setters, load, run and cancel; the model's change
 * signals come back to update(), which sets the fixed widgets, and to the rebuild functions, which
 * refill the target list, the mapping table and the column table. The sheet itself keeps little
 * beyond three flags: whether it has appeared, whether it is making an edit itself, and whether a
 * chosen file's rows are awaited. Slots run in the order they were connected, so a rowsChanged
 * reaches update() before rebuildMapping().
 */
#include "views/import/ImportSheet.h"

#include "model/CountedNoun.h"
#include "model/TextPreview.h"
#include "session/CSVImport.h"
#include "session/Session.h"
#include "views/shared/ErrorRoom.h"
#include "views/shared/FilePanel.h"
#include "views/shared/Fonts.h"
#include "views/shared/SegmentedControl.h"
#include "views/shared/SheetParts.h"
#include "views/shared/SheetPlacement.h"
#include "views/shared/Spinner.h"
#include "views/shared/SystemColors.h"

#include <QAbstractTextDocumentLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <utility>

namespace marlox {

namespace {

// The most a form's table and the statement's preview take; more rows or lines scroll.
constexpr int kTableHeight = 220;
// The least the preview takes, so it reads as a box of text however short the statement.
constexpr int kPreviewHeight = 90;

// Joins schema and name with a dot when there is a schema: "sales" and "orders" give
// "sales.orders", and without a schema the label is "orders". The text is for display only; combo
// items carry the TableRef as their data, so a dot inside a name cannot confuse two tables.
QString tableLabel(const TableRef &table)
{
    return table.schema ? *table.schema + u'.' + table.name : table.name;
}

// The table starts with no rows, and the rebuild functions set the count later. Switching the edit
// triggers off affects plain items only: pickers, fields and check boxes placed with setCellWidget
// still take input.
QTableWidget *formTable(const QStringList &titles, QWidget *parent)
{
    auto *table = new QTableWidget(0, int(titles.size()), parent);
    table->setHorizontalHeaderLabels(titles);
    table->verticalHeader()->hide();
    table->setSelectionMode(QAbstractItemView::NoSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    return table;
}

// A table as tall as its rows, up to the most it takes, so a few rows leave no empty band.
void fitToRows(QTableWidget &table)
{
    // The vertical header is hidden, yet its length is still the sum of the row heights. With a
    // header of 25, three rows of 30 and a frame of 1, this is 25 + 90 + 2 = 117 and the table
    // gets 117; ten rows make 327 and the table stops at 220. The row count must be set before
    // this is called.
    const int rows = table.horizontalHeader()->sizeHint().height() + table.verticalHeader()->length()
        + 2 * table.frameWidth();
    table.setFixedHeight(std::min(rows, kTableHeight));
}

// The controls inside a table's cells, which the table itself does not lock.
void setCellWidgetsEnabled(const QTableWidget &table, bool enabled)
{
    for (int row = 0; row < table.rowCount(); ++row) {
        for (int column = 0; column < table.columnCount(); ++column) {
            // Cells that hold a plain item have no widget, so cellWidget gives null for them and
            // they are passed over.
            if (QWidget *cell = table.cellWidget(row, column))
                cell->setEnabled(enabled);
        }
    }
}

// A sample is a value of the file, of any length: the cell lays out its start.
QTableWidgetItem *secondaryItem(const QString &text, const QWidget *host)
{
    auto *item = new QTableWidgetItem(TextPreview::of(text));
    item->setForeground(SystemColors::secondaryText(host));
    return item;
}

} // namespace

// The widgets come first, then the connections, then one rebuildTargets() and one update(), since
// both write to widgets made here. The mapping and column tables start empty and are filled when
// the model signals rows or inferred columns.
ImportSheet::ImportSheet(Session &session, std::optional<QString> initialFile, std::optional<TableRef> targetTable,
                         QWidget *parent)
    : QDialog(parent), m_model(new CSVImport(session, std::move(initialFile), std::move(targetTable)))
{
    setObjectName(QStringLiteral("importSheet"));
    setWindowTitle(tr("Import CSV"));
    QVBoxLayout *stack = SheetParts::setUp(*this, 700, 12);

    // Title row with the mode picker.
    auto *titleRow = new QHBoxLayout;
    auto *title = new QLabel(tr("Import CSV"), this);
    title->setFont(Fonts::headline());
    titleRow->addWidget(title);
    titleRow->addStretch(1);
    // Segments are addressed by the number of their mode, and the connection below casts the
    // activated index straight back to Mode. The order here must therefore match the enum's
    // values, and a further mode needs its segment at the matching place.
    m_modeBox = new SegmentedControl({CSVImport::toString(CSVImport::Mode::existing),
                                      CSVImport::toString(CSVImport::Mode::newTable)},
                                     this);
    m_modeBox->setFixedWidth(260);
    m_modeBox->segment(int(CSVImport::Mode::existing))->setObjectName(QStringLiteral("modeExisting"));
    m_modeBox->segment(int(CSVImport::Mode::newTable))->setObjectName(QStringLiteral("modeNewTable"));
    titleRow->addWidget(m_modeBox);
    stack->addLayout(titleRow);

    // File row.
    auto *fileRow = new QHBoxLayout;
    m_choose = new QPushButton(tr("Choose CSV…"), this);
    m_choose->setObjectName(QStringLiteral("chooseFile"));
    // A push button in a dialog is auto-default unless told otherwise, and Return could then press
    // it. Only the import button is meant to answer that key, so the others opt out.
    m_choose->setAutoDefault(false);
    m_fileName = new QLabel(this);
    // A label guesses whether its text is rich text. A file name may contain something like "<b>",
    // which has to show as it is written.
    m_fileName->setTextFormat(Qt::PlainText);
    m_fileName->setObjectName(QStringLiteral("fileName"));
    SheetParts::makeSecondary(*m_fileName);
    m_rowCount = new QLabel(this);
    m_rowCount->setObjectName(QStringLiteral("rowCount"));
    SheetParts::makeSecondary(*m_rowCount);
    fileRow->addWidget(m_choose);
    fileRow->addWidget(m_fileName);
    fileRow->addWidget(m_rowCount);
    fileRow->addStretch(1);
    stack->addLayout(fileRow);

    // Options.
    m_options = new QWidget(this);
    auto *options = new QHBoxLayout(m_options);
    options->setContentsMargins(0, 0, 0, 0);
    options->setSpacing(16);
    m_header = new QCheckBox(tr("First row is a header"), m_options);
    m_header->setObjectName(QStringLiteral("hasHeader"));
    m_emptyAsNull = new QCheckBox(tr("Empty values become NULL"), m_options);
    m_emptyAsNull->setObjectName(QStringLiteral("emptyAsNull"));
    options->addWidget(m_header);
    options->addWidget(m_emptyAsNull);
    options->addStretch(1);
    stack->addWidget(m_options);

    m_forms = new QStackedWidget(this);
    // The order of these two calls fixes the page numbers: 0 for the existing table, 1 for the new
    // one. update() picks the page by those numbers.
    m_forms->addWidget(buildExistingForm());
    m_forms->addWidget(buildNewTableForm());
    stack->addWidget(m_forms);

    // The run's progress, its result and an error take turns in one place, as high as the
    // tallest of them: the buttons under it and the form above stay where the user aims as
    // a run starts and ends and an error comes and goes.
    m_outcome = new QStackedWidget(this);
    m_outcome->setObjectName(QStringLiteral("outcome"));
    stack->addWidget(m_outcome);

    // Progress.
    m_progress = new QWidget(m_outcome);
    auto *progress = new QHBoxLayout(m_progress);
    progress->setContentsMargins(0, 0, 0, 0);
    progress->addWidget(new Spinner(Spinner::Size::small, m_progress));
    m_progressText = new QLabel(m_progress);
    m_progressText->setObjectName(QStringLiteral("progress"));
    progress->addWidget(m_progressText);
    // This button stops the run and leaves the sheet open, while m_cancel goes through reject(),
    // which stops the run and closes the sheet too.
    auto *stop = new QPushButton(tr("Cancel"), m_progress);
    stop->setObjectName(QStringLiteral("stopImport"));
    stop->setAutoDefault(false);
    progress->addWidget(stop);
    progress->addStretch(1);
    m_outcome->addWidget(m_progress);

    m_result = SheetParts::symbolLabel(QStringLiteral("checkmark.circle.fill"), QString(), Fonts::ui(),
                                       SystemColors::green(), m_outcome);
    m_result->setObjectName(QStringLiteral("result"));
    // The label inside is found by its object name, so SheetParts::symbolLabel has to keep calling
    // it "text"; with another name this would be null and the next line would crash.
    m_resultText = m_result->findChild<QLabel *>(QStringLiteral("text"));
    m_resultText->setTextFormat(Qt::PlainText);
    m_outcome->addWidget(m_result);

    m_errorRoom = new ErrorRoom(QStringLiteral("errorBanner"), m_outcome);
    m_outcome->addWidget(m_errorRoom);

    QHBoxLayout *buttons = SheetParts::trailingButtonRow();
    m_cancel = new QPushButton(tr("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("cancel"));
    m_cancel->setAutoDefault(false);
    m_import = new QPushButton(this);
    m_import->setObjectName(QStringLiteral("import"));
    SheetParts::makeProminent(*m_import);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_import);
    stack->addLayout(buttons);

    CSVImport *model = m_model;
    // The model is the context object here, so the connection ends with it and the raw pointer in
    // the lambda is not used after the model is gone.
    connect(m_modeBox, &SegmentedControl::activated, model,
            [model](int index) { model->setMode(CSVImport::Mode(index)); });
    connect(m_choose, &QPushButton::clicked, this, &ImportSheet::pick);
    // toggled also fires when update() calls setChecked. The value then sent back is the one just
    // read from the model, so the two agree.
    connect(m_header, &QCheckBox::toggled, model, &CSVImport::setHasHeader);
    connect(m_emptyAsNull, &QCheckBox::toggled, model, &CSVImport::setEmptyAsNull);
    connect(stop, &QPushButton::clicked, model, &CSVImport::cancel);
    connect(m_cancel, &QPushButton::clicked, this, &ImportSheet::reject);
    connect(m_import, &QPushButton::clicked, model, [model] { [[maybe_unused]] auto running = model->run(); });

    // The braced list needs one common pointer type, so a signal with other parameters cannot join
    // it and needs a connect of its own.
    for (auto signal : {&CSVImport::modeChanged, &CSVImport::filePathChanged, &CSVImport::loadingChanged,
                        &CSVImport::hasHeaderChanged, &CSVImport::emptyAsNullChanged, &CSVImport::targetChanged,
                        &CSVImport::mappingChanged, &CSVImport::tableNameChanged, &CSVImport::schemaChanged,
                        &CSVImport::addIDChanged, &CSVImport::inferredChanged, &CSVImport::importingChanged,
                        &CSVImport::importedChanged, &CSVImport::errorChanged, &CSVImport::finishedChanged,
                        &CSVImport::rowsChanged})
        connect(model, signal, this, &ImportSheet::update);
    connect(model, &CSVImport::targetColumnsChanged, this, &ImportSheet::rebuildMapping);
    // Only pick() arms the flag, so rows that change for another reason leave the sheet where it
    // stands. This slot is connected ahead of rebuildMapping, so the request to centre is in place
    // before the mapping table grows.
    connect(model, &CSVImport::rowsChanged, this, [this] {
        // A chosen file's columns fill the sheet out: it is placed anew, not grown down
        // from where its empty form stood.
        if (std::exchange(m_placeWhenRead, false))
            centreWhenNextGrown(*this);
    });
    connect(model, &CSVImport::rowsChanged, this, &ImportSheet::rebuildMapping);
    // A changed mapping only selects again in the pickers that exist. Rebuilding them here would
    // replace the very picker whose signal led to the change.
    connect(model, &CSVImport::mappingChanged, this, &ImportSheet::showMapping);
    connect(model, &CSVImport::inferredChanged, this, &ImportSheet::rebuildColumns);
    connect(model, &CSVImport::targetChanged, this, &ImportSheet::rebuildTargets);
    // The schema list is refilled first, so that update() then compares the model's schema with
    // the new entries.
    connect(&session, &Session::schemasChanged, this, &ImportSheet::rebuildTargets);
    connect(&session, &Session::schemasChanged, this, &ImportSheet::update);
    rebuildTargets();
    update();
}

// The model was made without a parent, so the end of the sheet does not delete it; release() tells
// it that the sheet has let go. The check covers a model that went first, as the QPointer is then
// null.
ImportSheet::~ImportSheet()
{
    if (m_model)
        m_model->release();
}

QWidget *ImportSheet::buildExistingForm()
{
    auto *form = new QWidget(this);
    auto *column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    auto *targetRow = new QHBoxLayout;
    targetRow->addWidget(new QLabel(tr("Target table"), form));
    m_target = new QComboBox(form);
    m_target->setObjectName(QStringLiteral("targetTable"));
    targetRow->addWidget(m_target, 1);
    column->addLayout(targetRow);
    m_mapping = formTable({tr("CSV column"), tr("Sample"), tr("Target column")}, form);
    m_mapping->setObjectName(QStringLiteral("mapping"));
    m_mapping->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    fitToRows(*m_mapping);
    column->addWidget(m_mapping);
    // activated fires for the user's choice and not for setCurrentIndex, so rebuildTargets() can
    // select an entry without writing it back to the model.
    connect(m_target, &QComboBox::activated, this, [this](int index) {
        const QVariant data = m_target->itemData(index);
        m_editing = true;
        // The first entry, "Choose…", carries no data; its invalid variant becomes an empty
        // target.
        m_model->setTarget(data.isValid() ? std::optional(data.value<TableRef>()) : std::nullopt);
        m_editing = false;
    });
    return form;
}

QWidget *ImportSheet::buildNewTableForm()
{
    auto *form = new QWidget(this);
    auto *column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    // The name's fields on one line, the note about a taken name under the name itself:
    // beside it the note took the field's width.
    auto *row = new QGridLayout;
    row->setVerticalSpacing(2);
    // Counts the grid columns handed out, since SQLite has no schema picker. With SQLite the
    // name's label, its field and the id box take columns 0, 1 and 2; otherwise the picker and its
    // label come first and they take 2, 3 and 4. m_schema stays null for SQLite, so each use of it
    // needs a check.
    int at = 0;
    Session *session = m_model->session();
    const DatabaseKind kind = session->config().kind;
    if (kind != DatabaseKind::sqlite) {
        row->addWidget(new QLabel(kind == DatabaseKind::mysql ? tr("Database") : tr("Schema"), form), 0, at++);
        m_schema = new QComboBox(form);
        m_schema->setObjectName(QStringLiteral("schema"));
        m_schema->setFixedWidth(220);
        row->addWidget(m_schema, 0, at++);
        connect(m_schema, &QComboBox::textActivated, m_model, &CSVImport::setSchema);
    }
    m_tableName = new QLineEdit(form);
    m_tableName->setObjectName(QStringLiteral("tableName"));
    m_tableName->setPlaceholderText(tr("Table name"));
    // A placeholder goes once the field holds a name: the label stays.
    auto *nameLabel = new QLabel(tr("Table name"), form);
    nameLabel->setBuddy(m_tableName);
    row->addWidget(nameLabel, 0, at++);
    // The column is kept because two more things depend on it: the stretch that gives the field
    // the spare width, and the note placed in row 1 right under the field.
    const int nameColumn = at++;
    row->addWidget(m_tableName, 0, nameColumn);
    row->setColumnStretch(nameColumn, 1);
    m_nameTaken = SheetParts::symbolLabel(QStringLiteral("exclamationmark.triangle.fill"), tr("Table already exists"),
                                          Fonts::caption(), SystemColors::orange(), form);
    m_nameTaken->setObjectName(QStringLiteral("tableNameTaken"));
    // Its line stays while the note is away, so nothing below moves as it comes and goes.
    QSizePolicy keptRoom = m_nameTaken->sizePolicy();
    keptRoom.setRetainSizeWhenHidden(true);
    m_nameTaken->setSizePolicy(keptRoom);
    row->addWidget(m_nameTaken, 1, nameColumn, Qt::AlignLeft);
    m_addID = new QCheckBox(tr("Add id primary key"), form);
    m_addID->setObjectName(QStringLiteral("addID"));
    row->addWidget(m_addID, 0, at++);
    column->addLayout(row);

    m_columns = formTable({QString(), tr("Column"), tr("Type"), tr("Samples")}, form);
    m_columns->setObjectName(QStringLiteral("columns"));
    m_columns->setColumnWidth(0, 24);
    m_columns->setColumnWidth(1, 180);
    m_columns->setColumnWidth(2, 150);
    m_columns->horizontalHeader()->setStretchLastSection(true);
    fitToRows(*m_columns);
    column->addWidget(m_columns);

    m_preview = SheetParts::sqlBox(QString(), kPreviewHeight, kTableHeight, form);
    m_preview->setObjectName(QStringLiteral("ddlPreview"));
    m_preview->setFont(Fonts::fixed(10));
    column->addWidget(m_preview);
    // The whole statement shows, its closing line too, as far as the most the box takes;
    // its lines are counted again whenever the text or the width changes them.
    connect(m_preview->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, m_preview,
            [preview = m_preview] {
                // A text 60 high gets the least height, 90; one of 150 gets 150; one of 400 stops
                // at 220 and scrolls.
                preview->setFixedHeight(std::clamp(SheetParts::wholeTextHeight(*preview), kPreviewHeight, kTableHeight));
            });

    // textEdited reports typing only, so the setText in update() does not come back to the model
    // as if the user had typed it.
    connect(m_tableName, &QLineEdit::textEdited, m_model, &CSVImport::setTableName);
    connect(m_addID, &QCheckBox::toggled, m_model, &CSVImport::setAddID);
    return form;
}

void ImportSheet::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A dialog gets a show event each time it is shown again, but the model's appear() is to run
    // once per sheet.
    if (m_appeared)
        return;
    m_appeared = true;
    [[maybe_unused]] auto appearing = m_model->appear();
}

void ImportSheet::pick()
{
    QFileDialog *panel = createFilePanel(this, tr("Choose CSV"), QString());
    panel->setObjectName(QStringLiteral("importPanel"));
    panel->setAcceptMode(QFileDialog::AcceptOpen);
    panel->setFileMode(QFileDialog::ExistingFile);
    panel->setNameFilters({tr("Comma-separated text (*.csv)"), tr("Tab-separated text (*.tsv *.tab)"),
                           tr("Plain text (*.txt *)")});
    panel->setAttribute(Qt::WA_DeleteOnClose);
    const QPointer<CSVImport> model = m_model;
    connect(panel, &QFileDialog::fileSelected, this, [this, model](const QString &path) {
        if (!model || path.isEmpty())
            return;
        // Set before load() is called, so the flag is already up however soon rowsChanged arrives.
        m_placeWhenRead = true;
        [[maybe_unused]] auto loading = model->load(path);
    });
    // open() returns at once and the choice arrives later through fileSelected; the panel deletes
    // itself as it closes. Dismissing it sends no file, and the import stays as it was.
    panel->open();
}

// Cancel, Close and Escape all end up here. The run is told to stop before the dialog closes,
// because closing may lead the sheet's owner to delete it.
void ImportSheet::reject()
{
    if (m_model)
        m_model->cancel();
    QDialog::reject();
}

// Refills both lists that depend on the loaded schema and then selects what the model holds, so a
// reload does not lose the user's choice. Views are left out as targets. Without a session only
// the "Choose…" entry and the model's own target remain.
void ImportSheet::rebuildTargets()
{
    Session *session = m_model->session();
    m_target->clear();
    m_target->addItem(tr("Choose…"));
    if (session) {
        for (const TableInfo &table : session->allTables()) {
            if (!table.ref.isView)
                m_target->addItem(tableLabel(table.ref), QVariant::fromValue(table.ref));
        }
    }
    const std::optional<TableRef> target = m_model->target();
    int index = 0;
    // Starts at 1 because entry 0 is "Choose…" and holds no TableRef. An index still at 0 after
    // the loop means that the target was not found.
    for (int i = 1; target && i < m_target->count(); ++i) {
        if (m_target->itemData(i).value<TableRef>() == *target)
            index = i;
    }
    if (target && index == 0) {
        // A target the loaded schema does not list yet still shows.
        m_target->addItem(tableLabel(*target), QVariant::fromValue(*target));
        // With "Choose…" and four tables the added target is the sixth entry, so the count is 6
        // and its index 5.
        index = m_target->count() - 1;
    }
    m_target->setCurrentIndex(index);

    if (m_schema) {
        m_schema->clear();
        if (session) {
            for (const SchemaInfo &schema : session->schemas())
                m_schema->addItem(schema.name);
        }
        // On a list that cannot be edited, setCurrentText selects a matching entry and changes
        // nothing when there is none.
        m_schema->setCurrentText(m_model->schema());
    }
}

// Makes one row per column of the file, each with a new picker of the table columns it can go to.
// setCellWidget hands the picker to the table, which deletes the one it replaces. The pickers come
// up on "skip", so showMapping() has to follow to select the model's choices, and new widgets come
// up enabled, so the lock is applied again as well.
void ImportSheet::rebuildMapping()
{
    const QList<ColumnMap> maps = m_model->columnMaps();
    m_mapping->setRowCount(int(maps.size()));
    for (int row = 0; row < maps.size(); ++row) {
        m_mapping->setItem(row, 0, new QTableWidgetItem(maps[row].name));
        m_mapping->setItem(row, 1, secondaryItem(maps[row].sample, this));
        auto *picker = new QComboBox(m_mapping);
        picker->addItem(tr("— skip —"));
        // The name goes in twice, as text and as data: showMapping() searches by the data. The
        // skip entry has no data, which tells it apart from a column whose name reads the same.
        for (const ColumnInfo &column : m_model->mappableColumns())
            picker->addItem(column.name, column.name);
        const qint64 fileColumn = maps[row].id;
        connect(picker, &QComboBox::activated, this, [this, picker, fileColumn](int index) {
            const QVariant name = picker->itemData(index);
            m_editing = true;
            m_model->mapColumn(fileColumn, name.isValid() ? std::optional(name.toString()) : std::nullopt);
            m_editing = false;
        });
        m_mapping->setCellWidget(row, 2, picker);
    }
    fitToRows(*m_mapping);
    showMapping();
    lockWhileImporting();
}

void ImportSheet::showMapping()
{
    const ColumnMapping mapping = m_model->mapping();
    for (int row = 0; row < m_mapping->rowCount(); ++row) {
        auto *picker = qobject_cast<QComboBox *>(m_mapping->cellWidget(row, 2));
        if (!picker)
            continue;
        // The mapping is looked up by row, while the picker reports the file column's id, so the
        // two have to be the same number.
        const auto found = mapping.constFind(row);
        const int index = found == mapping.cend() ? 0 : picker->findData(*found);
        // findData gives -1 when the mapped column is not among the entries; the maximum turns
        // that into 0, the skip entry.
        picker->setCurrentIndex(std::max(0, index));
    }
}

// Replaces the widgets of every row from the model's inferred columns. An edit made in one of
// these rows also makes the model signal a change, and rebuilding then would delete the field
// being typed in and lose its cursor; m_editing holds the rebuild off for the length of that call.
void ImportSheet::rebuildColumns()
{
    if (m_editing)
        return;
    const QList<InferredColumn> columns = m_model->inferred();
    m_columns->setRowCount(int(columns.size()));
    for (int row = 0; row < columns.size(); ++row) {
        const InferredColumn &column = columns[row];
        const auto edit = [this, row](const std::function<void(InferredColumn &)> &change) {
            // Reads the column from the model at each edit instead of keeping a copy from the
            // rebuild. A new name followed by a new type then keeps both, where an old copy would
            // undo the first edit.
            InferredColumn updated = m_model->inferred().value(row);
            change(updated);
            m_editing = true;
            m_model->setInferredColumn(row, updated);
            m_editing = false;
        };
        auto *include = new QCheckBox(m_columns);
        // Set before the connect, so the starting state is not sent to the model as an edit. The
        // type picker below needs no such order, as activated ignores selections made in code.
        include->setChecked(column.include);
        include->setAccessibleName(tr("Include ") + column.name);
        connect(include, &QCheckBox::toggled, this, [edit](bool on) { edit([on](InferredColumn &c) { c.include = on; }); });
        m_columns->setCellWidget(row, 0, include);

        auto *name = new QLineEdit(column.name, m_columns);
        connect(name, &QLineEdit::textEdited, this,
                [edit](const QString &text) { edit([text](InferredColumn &c) { c.name = text; }); });
        m_columns->setCellWidget(row, 1, name);

        auto *type = new QComboBox(m_columns);
        for (const InferredKind kind : allInferredKinds())
            type->addItem(m_model->columnType(column, kind), int(kind));
        type->setCurrentIndex(type->findData(int(column.kind)));
        connect(type, &QComboBox::activated, this, [edit, type](int index) {
            const auto kind = InferredKind(type->itemData(index).toInt());
            edit([kind](InferredColumn &c) { c.kind = kind; });
        });
        m_columns->setCellWidget(row, 2, type);

        m_columns->setItem(row, 3, secondaryItem(column.samples.join(QStringLiteral(" · ")), this));
    }
    fitToRows(*m_columns);
    lockWhileImporting();
}

// The run took the file options, the target, the mapping and the columns as it started:
// while it goes on, and once it is done, they show what it used and cannot be changed. A
// new file starts a new import and frees them.
void ImportSheet::lockWhileImporting()
{
    // Both the rebuild functions and update() call this, so widgets made during a run are locked
    // as well. The file button is not in the list: update() frees it once the run ends, which is
    // the way to a new import.
    const bool editable = !m_model->importing() && !m_model->finished();
    // m_schema is null for SQLite, hence the check in the loop.
    for (QWidget *control : std::initializer_list<QWidget *>{m_options, m_target, m_schema, m_tableName, m_addID}) {
        if (control)
            control->setEnabled(editable);
    }
    setCellWidgetsEnabled(*m_mapping, editable);
    setCellWidgetsEnabled(*m_columns, editable);
}

// Sets the fixed widgets from the model's present state and keeps nothing of its own, so it may
// run after any signal, in any order and more than once. It hides QWidget::update(), so calling it
// on the sheet is not a plain request to repaint.
void ImportSheet::update()
{
    const CSVImport &model = *m_model;
    const bool importing = model.importing();
    const bool finished = model.finished();
    const QString rows = counted(model.dataRowCount(), QStringLiteral("row"), QStringLiteral("rows"));

    m_modeBox->setCurrentIndex(int(model.mode()));
    m_modeBox->setEnabled(!importing && !finished);
    m_choose->setEnabled(!importing);
    m_fileName->setVisible(model.filePath().has_value());
    m_rowCount->setVisible(model.filePath().has_value());
    m_fileName->setText(model.filePath() ? QFileInfo(*model.filePath()).fileName() : QString());
    m_rowCount->setText(QStringLiteral("· ") + rows);

    const bool loaded = model.hasRows();
    m_options->setVisible(loaded);
    m_header->setChecked(model.hasHeader());
    m_emptyAsNull->setChecked(model.emptyAsNull());
    m_forms->setVisible(loaded);
    const int form = model.mode() == CSVImport::Mode::existing ? 0 : 1;
    // A page with the Ignored policy does not count towards the stack's height. The second test
    // catches a form that is already current but still ignored, which would otherwise be shown
    // without room of its own.
    if (m_forms->currentIndex() != form || m_forms->widget(form)->sizePolicy().verticalPolicy() == QSizePolicy::Ignored) {
        // The stack takes the height of the form shown, not of the taller one.
        for (int i = 0; i < m_forms->count(); ++i)
            m_forms->widget(i)->setSizePolicy(QSizePolicy::Preferred, i == form ? QSizePolicy::Preferred : QSizePolicy::Ignored);
        m_forms->setCurrentIndex(form);
    }
    // Setting a field's text moves the cursor to the end, even when the text is the same. While
    // the user types in the middle of a name the two are equal, and the cursor stays put. The
    // preview below is compared for the same reason: new text would reset its scroll position.
    if (m_tableName->text() != model.tableName())
        m_tableName->setText(model.tableName());
    // Once the import has made the table, its name is taken by the table it made.
    m_nameTaken->setVisible(model.mode() == CSVImport::Mode::newTable && !finished && model.newTableExists());
    m_addID->setChecked(model.addID());
    if (m_schema && m_schema->currentText() != model.schema())
        m_schema->setCurrentText(model.schema());
    if (m_preview->toPlainText() != model.ddlPreview())
        m_preview->setPlainText(model.ddlPreview());

    // A finished import wins over a running one, and the error room shows when neither holds. An
    // error set during a run therefore waits behind the progress until the run ends.
    m_outcome->setCurrentWidget(finished ? m_result : importing ? m_progress : static_cast<QWidget *>(m_errorRoom));
    m_progressText->setText(tr("Imported ") + counted(model.imported(), QStringLiteral("row"), QStringLiteral("rows")) + u'…');
    m_resultText->setText(tr("Imported ") + counted(model.imported(), QStringLiteral("row"), QStringLiteral("rows")) + tr(" into ")
                          + model.finishedTable() + u'.');
    m_errorRoom->showError(model.error());

    m_cancel->setText(finished ? tr("Close") : tr("Cancel"));
    m_import->setText(tr("Import ") + rows);
    m_import->setVisible(!finished);
    // A file still being read would change the rows under the run.
    m_import->setEnabled(loaded && !importing && !model.loading() && model.canImport());
    lockWhileImporting();
}

} // namespace marlox
