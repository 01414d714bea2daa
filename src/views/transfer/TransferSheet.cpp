/*
 * Builds a dialog around one TableTransfer model: the widgets write the user's choices into the
 * model, and the model's signals bring its state back into the widgets. A change of target goes
 * through refreshTargetFields(), which rebuilds the schema list and then calls refresh();
 * progress, errors, a finished copy or a new target name call refresh() alone. The model is
 * created without a parent, so the destructor decides whether to delete it at once or to let a
 * running copy wind down first.
 */
#include "views/transfer/TransferSheet.h"

#include "model/CountedNoun.h"
#include "app/AppModel.h"
#include "session/Session.h"
#include "transfer/TableTransfer.h"
#include "views/shared/ErrorBanner.h"
#include "views/shared/Fonts.h"
#include "views/shared/SheetParts.h"
#include "views/shared/Spinner.h"
#include "views/shared/SystemColors.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace marlox {

namespace {

constexpr int kWidth = 560;

// Supplies the name shown in the create-table check box. The switch has no default, so a compiler
// that checks enum switches can point out a kind added later without a name.
QString engineName(DatabaseKind kind)
{
    switch (kind) {
    case DatabaseKind::postgres: return QStringLiteral("PostgreSQL");
    case DatabaseKind::mysql: return QStringLiteral("MySQL / MariaDB");
    case DatabaseKind::sqlite: return QStringLiteral("SQLite");
    case DatabaseKind::mongo: return QStringLiteral("MongoDB");
    }
    return QString();
}

} // namespace

// Widgets are created and filled before any signal is connected, so the initial name, check mark
// and connection list reach no slot. The closing refreshTargetFields() then sets the first visible
// state from the model.
TransferSheet::TransferSheet(AppModel &app, Session &source, const TableRef &table, QWidget *parent)
    : QDialog(parent), m_app(app), m_transfer(new TableTransfer(source, table))
{
    setObjectName(QStringLiteral("transferSheet"));
    setWindowTitle(tr("Transfer"));
    QVBoxLayout *stack = SheetParts::setUp(*this, kWidth, 12);

    // A table "users" in schema "public" reads "Transfer public.users to another connection";
    // without a schema the dot goes too.
    auto *title = new QLabel(tr("Transfer ") + (table.schema ? *table.schema + QLatin1Char('.') : QString()) + table.name
                                 + tr(" to another connection"),
                             this);
    // Table names are data: as plain text, a name holding markup characters is shown literally
    // instead of being rendered.
    title->setTextFormat(Qt::PlainText);
    title->setObjectName(QStringLiteral("title"));
    title->setFont(Fonts::headline());
    // The sheet's width comes from its content.
    title->setMinimumWidth(kWidth - 32);
    stack->addWidget(title);

    auto *pickerRow = new QFormLayout;
    m_target = new QComboBox(this);
    m_target->setObjectName(QStringLiteral("target"));
    // Row 0 carries no id and stands for no target; the connections start at row 1.
    m_target->addItem(tr("Choose…"));
    for (const ConnectionConfig &config : app.configs()) {
        // The id travels as item data, so two connections with the same display name stay
        // distinct. The source stays in the list and is only marked.
        m_target->addItem(config.displayName() + (config.id == source.id() ? tr(" (same)") : QString()),
                          config.id.toString());
    }
    pickerRow->addRow(tr("Target connection"), m_target);
    stack->addLayout(pickerRow);

    m_fields = new QWidget(this);
    auto *fields = new QFormLayout(m_fields);
    fields->setContentsMargins(0, 0, 0, 0);
    m_schema = new QComboBox(m_fields);
    m_schema->setObjectName(QStringLiteral("schema"));
    m_schemaLabel = new QLabel(m_fields);
    fields->addRow(m_schemaLabel, m_schema);
    m_name = new QLineEdit(table.name, m_fields);
    m_name->setObjectName(QStringLiteral("targetName"));
    fields->addRow(tr("Target table name"), m_name);
    m_create = new QCheckBox(m_fields);
    m_create->setObjectName(QStringLiteral("createTable"));
    m_create->setChecked(true);
    fields->addRow(m_create);
    stack->addWidget(m_fields);

    m_notConnected = new QWidget(this);
    auto *notConnected = new QHBoxLayout(m_notConnected);
    notConnected->setContentsMargins(0, 0, 0, 0);
    auto *notConnectedText = new QLabel(tr("Not connected."), m_notConnected);
    SheetParts::makeSecondary(*notConnectedText);
    notConnected->addWidget(notConnectedText);
    m_connect = new QPushButton(tr("Connect"), m_notConnected);
    m_connect->setObjectName(QStringLiteral("connect"));
    // Push buttons inside a dialog are auto-default unless told otherwise, so Enter could press
    // this one; the flag is cleared here and on the two other secondary buttons.
    m_connect->setAutoDefault(false);
    notConnected->addWidget(m_connect);
    notConnected->addStretch(1);
    stack->addWidget(m_notConnected);

    m_progress = new QWidget(this);
    auto *progress = new QHBoxLayout(m_progress);
    progress->setContentsMargins(0, 0, 0, 0);
    progress->addWidget(new Spinner(Spinner::Size::small, m_progress));
    m_progressText = new QLabel(m_progress);
    m_progressText->setObjectName(QStringLiteral("progressText"));
    progress->addWidget(m_progressText);
    auto *stop = new QPushButton(tr("Cancel"), m_progress);
    stop->setObjectName(QStringLiteral("cancelRun"));
    stop->setAutoDefault(false);
    progress->addWidget(stop);
    progress->addStretch(1);
    stack->addWidget(m_progress);

    m_resultRow = SheetParts::symbolLabel(QStringLiteral("checkmark.circle.fill"), QString(), font(),
                                          SystemColors::green(), this);
    // The label is looked up by the name it has inside the row, so renaming it must come after the
    // lookup. refresh() writes to the label but shows or hides the whole row.
    m_result = m_resultRow->findChild<QLabel *>(QStringLiteral("text"));
    m_result->setObjectName(QStringLiteral("result"));
    stack->addWidget(m_resultRow);

    m_error = new ErrorBanner(DatabaseError(), {}, {}, this);
    m_error->setObjectName(QStringLiteral("error"));
    stack->addWidget(m_error);

    QHBoxLayout *buttons = SheetParts::trailingButtonRow();
    m_close = new QPushButton(this);
    m_close->setObjectName(QStringLiteral("close"));
    m_close->setAutoDefault(false);
    buttons->addWidget(m_close);
    m_run = new QPushButton(tr("Transfer"), this);
    m_run->setObjectName(QStringLiteral("transfer"));
    SheetParts::makeProminent(*m_run);
    buttons->addWidget(m_run);
    stack->addLayout(buttons);

    connect(m_target, &QComboBox::currentIndexChanged, this, &TransferSheet::chooseTarget);
    // An emptied combo box reports an empty text; the count check keeps that from replacing the
    // model's target schema.
    connect(m_schema, &QComboBox::currentTextChanged, m_transfer, [this](const QString &text) {
        if (m_schema->count() > 0)
            m_transfer->setTargetSchema(text);
    });
    connect(m_name, &QLineEdit::textChanged, m_transfer, &TableTransfer::setTargetName);
    connect(m_create, &QCheckBox::toggled, m_transfer, &TableTransfer::setCreateTable);
    connect(m_connect, &QPushButton::clicked, this, [this] {
        if (Session *target = m_transfer->target())
            target->connect();
    });
    connect(stop, &QPushButton::clicked, m_transfer, &TableTransfer::cancel);
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
    // The button's enabled state dates from the last refresh(), so the model is asked again at the
    // click.
    connect(m_run, &QPushButton::clicked, this, [this] {
        if (m_transfer && m_transfer->canTransfer())
            m_transfer->run();
    });
    // Only a change of target rebuilds the schema list; the signals below leave it and its
    // selection alone.
    connect(m_transfer, &TableTransfer::targetChanged, this, &TransferSheet::refreshTargetFields);
    for (auto signal : {&TableTransfer::runningChanged, &TableTransfer::copiedChanged, &TableTransfer::errorChanged,
                        &TableTransfer::finishedChanged, &TableTransfer::targetNameChanged})
        connect(m_transfer, signal, this, &TransferSheet::refresh);
    refreshTargetFields();
}

TransferSheet::~TransferSheet()
{
    // A run still going stops at its next check and then lets the model go.
    if (!m_transfer)
        return;
    m_transfer->cancel();
    // Asked after cancel(), so a run that ended within that call counts as idle and is deleted
    // here.
    if (!m_transfer->running()) {
        delete m_transfer;
        return;
    }
    TableTransfer *transfer = m_transfer;
    // The model is its own context object, so this link outlives the sheet, and the lambda holds a
    // plain pointer because the sheet is gone when it runs. Deletion is deferred since the model
    // is still emitting the signal at that point.
    QObject::connect(transfer, &TableTransfer::runningChanged, transfer, [transfer] {
        if (!transfer->running())
            transfer->deleteLater();
    });
}

TableTransfer *TransferSheet::transfer() const
{
    return m_transfer;
}

// Closing always asks a running copy to stop.
void TransferSheet::done(int result)
{
    // The sheet's own button calls reject(), which ends here just as accept() would, so one
    // override covers both ways out.
    if (m_transfer)
        m_transfer->cancel();
    QDialog::done(result);
}

void TransferSheet::chooseTarget(int index)
{
    const QUuid id = QUuid::fromString(m_target->itemData(index).toString());
    // Testing for a positive index rules out the prompt row and also -1, which Qt reports when no
    // row is current.
    m_transfer->setTarget(index > 0 ? m_app.session(id) : nullptr);
}

void TransferSheet::refreshTargetFields()
{
    Session *target = m_transfer->target();
    // Three outcomes follow: no target hides both groups, a target that is not connected shows the
    // Connect row, and a connected one shows the fields. The state alone is not enough; a
    // connection object must exist too.
    const bool connected = target && target->state().is(SessionState::connected) && target->connection();
    m_fields->setVisible(connected);
    m_notConnected->setVisible(target && !connected);
    if (target) {
        m_connect->setEnabled(!target->state().is(SessionState::connecting));
        const DatabaseKind kind = target->config().kind;
        const bool schemaPicker = kind != DatabaseKind::sqlite;
        m_schemaLabel->setVisible(schemaPicker);
        m_schema->setVisible(schemaPicker);
        m_schemaLabel->setText(kind == DatabaseKind::postgres ? tr("Schema") : tr("Database"));
        // Clearing and refilling would emit text changes for passing entries, and the connected
        // lambda would write them into the model. The blocker lasts to the end of this block, so
        // restoring the index is silent as well.
        const QSignalBlocker blocker(m_schema);
        m_schema->clear();
        for (const SchemaInfo &schema : target->schemas())
            m_schema->addItem(schema.name);
        // A schema missing from the list gives -1, which leaves the picker with nothing selected.
        m_schema->setCurrentIndex(m_schema->findText(m_transfer->targetSchema()));
        m_create->setVisible(kind != DatabaseKind::mongo);
        m_create->setText(tr("Create the table first (types mapped for ") + engineName(kind) + QLatin1Char(')'));
    }
    refresh();
}

void TransferSheet::refresh()
{
    const bool running = m_transfer->running();
    const bool finished = m_transfer->finished();
    m_progress->setVisible(running);
    // The copy reads its inputs once; they wait for it.
    for (QWidget *input : std::initializer_list<QWidget *>{m_target, m_schema, m_name, m_create})
        input->setEnabled(!running);
    m_progressText->setText(tr("Copied ") + counted(m_transfer->copied(), QStringLiteral("row"), QStringLiteral("rows")) + u'…');
    m_resultRow->setVisible(finished);
    m_result->setText(tr("Copied ") + counted(m_transfer->copied(), QStringLiteral("row"), QStringLiteral("rows")) + u'.');
    // Without an error the banner keeps its old text and is merely hidden.
    if (const auto &error = m_transfer->error())
        m_error->setError(*error);
    m_error->setVisible(m_transfer->error().has_value());
    m_close->setText(finished ? tr("Close") : tr("Cancel"));
    m_run->setVisible(!finished);
    m_run->setEnabled(m_transfer->canTransfer());
    // Rows come and go above, so the sheet is fitted to its content again each time.
    adjustSize();
}

} // namespace marlox
