/*
 * Builds a dialog that shows the state of a ConnectionImport model and sends the user's actions
 * back to it. Control runs in a circle: a button, field or checkbox calls the model, the model
 * emits changed, and refresh() writes the whole state into the widgets again, rebuilding the table
 * row by row. The widgets hold no state of their own that counts, so a new control should follow
 * the same path. Table rows and model candidates share one index. File dialogs are reached through
 * two replaceable functions.
 */
#include "views/sidebar/TablePlusImportSheet.h"

#include "app/ConnectionImport.h"
#include "views/shared/FilePanel.h"
#include "views/shared/Fonts.h"
#include "views/shared/SSHKeyPicker.h"
#include "views/shared/SheetParts.h"
#include "views/shared/SystemColors.h"
#include "views/sidebar/RailRow.h"
#include "views/shared/PlainText.h"

#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTableWidget>
#include <QVBoxLayout>

#include <QCoroTask>

#include <memory>

namespace marlox {

namespace {

// Window metrics in pixels, like the other sheets; only the fonts follow the desktop's size.
constexpr int kSheetWidth = 840;
constexpr int kTableHeight = 240;

// The values are the table's column indexes, so their order must match the header labels in
// buildCandidateArea(). columnCount stays last, where its value equals the number of columns, here
// 6.
enum Column { includeColumn, nameColumn, passwordColumn, driverColumn, serverColumn, keyColumn, columnCount };

// Runs the file dialog modally and returns the path picked, or nothing when the user cancels,
// which pick() takes as leaving the model untouched.
std::optional<QString> chooseExportFile(QWidget *parent)
{
    const std::unique_ptr<QFileDialog> panel(createFilePanel(parent, QString(), QString(), PanelFolder::callerSets));
    panel->setFileMode(QFileDialog::ExistingFile);
    panel->setNameFilters({QStringLiteral("Connection exports (*.tableplusconnection)"), QStringLiteral("All files (*)")});
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    // The Downloads location can be empty or name a folder that does not exist; the home folder
    // stands in then.
    panel->setDirectory(!downloads.isEmpty() && QFileInfo(downloads).isDir() ? downloads : QDir::homePath());
    if (panel->exec() != QDialog::Accepted || panel->selectedFiles().isEmpty())
        return std::nullopt;
    return panel->selectedFiles().constFirst();
}

QString passwordText(const TablePlusImport::Candidate &candidate)
{
    // The engine is asked first, so a SQLite candidate reads "Not needed" whatever its password
    // field holds.
    if (candidate.config.kind == DatabaseKind::sqlite)
        return QStringLiteral("Not needed");
    // The caption under the table quotes ‘Not included’ to the user, so the two wordings have to
    // change together.
    return candidate.databasePassword ? QStringLiteral("Included") : QStringLiteral("Not included");
}

QTableWidgetItem *textItem(const QString &text, const QFont &font)
{
    auto *item = new QTableWidgetItem(text);
    // Enabled is the only flag: the cell is drawn normally but can be neither selected, edited nor
    // ticked. The tool tip below gives the full text when the column is too narrow for it.
    item->setFlags(Qt::ItemIsEnabled);
    item->setFont(font);
    item->setToolTip(plainToolTip(text));
    return item;
}

QLabel *captionLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    // A QLabel guesses by default whether its text is rich text. Notes and key names come from the
    // import, so they are shown character by character, markup included.
    label->setTextFormat(Qt::PlainText);
    label->setFont(Fonts::caption());
    label->setWordWrap(true);
    return label;
}

} // namespace

// Creates the widgets from top to bottom, then connects the model and calls refresh() once for the
// first state. refresh() uses the widgets of all the areas without null checks, so it must stay
// behind the last of them. The model is created in the initializer list because the password area
// connects to it while being built.
TablePlusImportSheet::TablePlusImportSheet(AppModel &app, QWidget *parent)
    : QDialog(parent), m_model(new ConnectionImport(app, this))
{
    setWindowTitle(QStringLiteral("Import connections from TablePlus"));
    // These are the default choosers; a setter can replace them before a button is pressed. The
    // export chooser ignores the current path it is given, while the key chooser starts from it.
    m_chooseExport = [this](const QString &) { return chooseExportFile(this); };
    m_chooseKey = [this](const QString &current) { return SSHKeyPicker::choose(current, this); };
    QVBoxLayout *layout = SheetParts::setUp(*this, kSheetWidth, 12);

    auto *title = new QLabel(QStringLiteral("Import connections from TablePlus"), this);
    title->setFont(Fonts::headline());
    layout->addWidget(title);

    auto *explanation = new QWidget(this);
    auto *explanationRow = new QHBoxLayout(explanation);
    explanationRow->setContentsMargins(0, 0, 0, 0);
    explanationRow->addWidget(SheetParts::symbolLabel(QStringLiteral("exclamationmark.triangle"), QString(),
                                                      Fonts::callout(), SystemColors::orange(), explanation),
                              0, Qt::AlignTop);
    auto *explanationTexts = new QVBoxLayout;
    explanationTexts->setSpacing(4);
    for (const QString &text :
         {QStringLiteral("Import a TablePlus export with passwords included."),
          QStringLiteral("In TablePlus, select the connections you want to export. Enable “Include databases "
                         "password” and, if needed, “Include servers password”. Protect the export with a password, "
                         "choose that file here, then enter its export password to unlock it.")}) {
        auto *label = new QLabel(text, explanation);
        label->setTextFormat(Qt::PlainText);
        label->setFont(Fonts::callout());
        label->setWordWrap(true);
        explanationTexts->addWidget(label);
    }
    explanationRow->addLayout(explanationTexts, 1);
    layout->addWidget(explanation);

    auto *fileRow = new QHBoxLayout;
    auto *choose = new QPushButton(QStringLiteral("Choose File…"), this);
    // A push button in a QDialog is auto-default unless told otherwise, and Return could then
    // press it. Return in the password field is meant for unlocking.
    choose->setAutoDefault(false);
    connect(choose, &QPushButton::clicked, this, &TablePlusImportSheet::pick);
    m_source = new QLabel(this);
    m_source->setTextFormat(Qt::PlainText);
    m_source->setObjectName(QStringLiteral("source"));
    m_source->setFont(Fonts::callout());
    SheetParts::makeSecondary(*m_source);
    // With an ignored width hint a long path cannot widen the sheet; the label takes just the room
    // left beside the button.
    m_source->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    fileRow->addWidget(choose);
    fileRow->addWidget(m_source, 1);
    layout->addLayout(fileRow);

    layout->addWidget(buildPasswordArea());

    m_error = SheetParts::symbolLabel(QStringLiteral("exclamationmark.triangle"), QString(), Fonts::callout(),
                                      SystemColors::orange(), this);
    m_error->setObjectName(QStringLiteral("error"));
    // The text label inside the helper's widget is found by its object name "text". The name is a
    // contract with SheetParts::symbolLabel: without a match the pointer would be null, and the
    // lines below use it at once.
    m_errorText = m_error->findChild<QLabel *>(QStringLiteral("text"));
    m_errorText->setTextFormat(Qt::PlainText);
    m_errorText->setWordWrap(true);
    layout->addWidget(m_error);

    layout->addWidget(buildCandidateArea());

    m_imported = SheetParts::symbolLabel(QStringLiteral("checkmark.circle.fill"), QString(), Fonts::ui(),
                                         SystemColors::green(), this);
    m_imported->setObjectName(QStringLiteral("imported"));
    m_importedText = m_imported->findChild<QLabel *>(QStringLiteral("text"));
    layout->addWidget(m_imported);

    QHBoxLayout *buttons = SheetParts::trailingButtonRow();
    m_close = new QPushButton(this);
    m_close->setAutoDefault(false);
    // QDialog::reject() ends in done(), so this button goes through the same clearing of passwords
    // as the other ways of closing.
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
    m_import = new QPushButton(this);
    m_import->setFocusPolicy(Qt::NoFocus);
    SheetParts::makeProminent(*m_import);
    connect(m_import, &QPushButton::clicked, this, [this] { m_model->importSelected(); });
    buttons->addWidget(m_close);
    buttons->addWidget(m_import);
    layout->addLayout(buttons);

    connect(m_model, &ConnectionImport::changed, this, &TablePlusImportSheet::refresh);
    connect(m_model, &ConnectionImport::passwordWanted, this, [this] { m_password->setFocus(Qt::OtherFocusReason); });
    refresh();
}

TablePlusImportSheet::~TablePlusImportSheet()
{
    // Covers a sheet that is destroyed without having been closed through done().
    m_password->clear();
}

QWidget *TablePlusImportSheet::buildPasswordArea()
{
    m_passwordArea = new QWidget(this);
    auto *column = new QVBoxLayout(m_passwordArea);
    column->setContentsMargins(0, 0, 0, 0);
    auto *protectedText = new QLabel(QStringLiteral("This export is password-protected."), m_passwordArea);
    protectedText->setFont(Fonts::callout());
    column->addWidget(protectedText);

    auto *row = new QHBoxLayout;
    m_password = new QLineEdit(m_passwordArea);
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setPlaceholderText(QStringLiteral("Export password"));
    m_password->setAccessibleName(QStringLiteral("Export password"));
    // textEdited fires for the user's typing but not for setText(), so refresh() can write the
    // field without sending the text back to the model in a loop.
    connect(m_password, &QLineEdit::textEdited, m_model, &ConnectionImport::setExportPassword);
    connect(m_password, &QLineEdit::returnPressed, this, [this] {
        // Return bypasses the Unlock button and its disabled state, so the empty password is ruled
        // out here as well.
        if (!m_password->text().isEmpty())
            m_model->unlock();
    });
    m_unlock = new QPushButton(QStringLiteral("Unlock"), m_passwordArea);
    m_unlock->setAutoDefault(false);
    connect(m_unlock, &QPushButton::clicked, this, [this] { m_model->unlock(); });
    row->addWidget(m_password, 1);
    row->addWidget(m_unlock);
    column->addLayout(row);

    auto *local = captionLabel(QStringLiteral("The file is decrypted on this computer. Its contents are not uploaded."),
                               m_passwordArea);
    SheetParts::makeSecondary(*local);
    column->addWidget(local);
    return m_passwordArea;
}

QWidget *TablePlusImportSheet::buildCandidateArea()
{
    m_candidateArea = new QWidget(this);
    auto *column = new QVBoxLayout(m_candidateArea);
    column->setContentsMargins(0, 0, 0, 0);
    m_table = new QTableWidget(0, columnCount, m_candidateArea);
    // One label for each Column value, in the same order; the checkbox column has an empty one.
    m_table->setHorizontalHeaderLabels({QString(), QStringLiteral("Name"), QStringLiteral("DB password"),
                                        QStringLiteral("Driver"), QStringLiteral("Server"), QStringLiteral("SSH key")});
    m_table->verticalHeader()->hide();
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setWordWrap(false);
    m_table->setTextElideMode(Qt::ElideMiddle);
    // The height is fixed, so a long list scrolls inside the table and does not push the buttons
    // down.
    m_table->setFixedHeight(kTableHeight);
    QHeaderView *header = m_table->horizontalHeader();
    // The general mode comes first, as it applies to all sections and would undo the stretch set
    // for the server column. The five other columns start at 24 + 180 + 85 + 100 + 170 = 559
    // pixels, and the server column takes what is left.
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setSectionResizeMode(serverColumn, QHeaderView::Stretch);
    header->resizeSection(includeColumn, 24);
    header->resizeSection(nameColumn, 180);
    header->resizeSection(passwordColumn, 85);
    header->resizeSection(driverColumn, 100);
    header->resizeSection(keyColumn, 170);
    header->setMinimumSectionSize(24);
    column->addWidget(m_table);

    column->addWidget(captionLabel(
        QStringLiteral("Included database and SSH passwords are saved in the system keyring. If a password says ‘Not "
                       "included’, export again with passwords enabled."),
        m_candidateArea));
    auto *keys = captionLabel(
        QStringLiteral("SSH keys are separate files. Use Choose Key… above to attach one before importing, or select "
                       "it later in Edit Connection. Keep the key at its selected location. For encrypted keys, enter "
                       "the passphrase in Edit Connection. SSL key files also need to be transferred separately."),
        m_candidateArea);
    SheetParts::makeSecondary(*keys);
    column->addWidget(keys);
    return m_candidateArea;
}

// Writes the complete state of the model into the widgets, whatever has changed, so it may run at
// any time and any number of times.
void TablePlusImportSheet::refresh()
{
    const ConnectionImport &model = *m_model;
    m_source->setText(model.source().isEmpty() ? QStringLiteral("Choose a password-protected .tableplusconnection file.")
                                               : abbreviatingHome(model.source()));
    m_source->setToolTip(plainToolTip(model.source()));

    m_passwordArea->setVisible(model.encryptedPath().has_value());
    // After the user's own typing both texts are equal and the field is left alone; setting it
    // again would move the cursor to the end. They differ when the model has changed the password
    // itself, for example by clearing it.
    if (m_password->text() != model.exportPassword())
        m_password->setText(model.exportPassword());
    m_unlock->setEnabled(!model.exportPassword().isEmpty() && !model.busy());

    m_error->setVisible(model.error().has_value());
    m_errorText->setText(model.error().value_or(QString()));

    m_candidateArea->setVisible(!model.candidates().isEmpty());
    rebuildTable();

    // Having a value means an import has finished, and the value is its count: 1 gives "Imported 1
    // connection.", 3 gives "Imported 3 connections." From then on Import is hidden and Cancel
    // reads Close.
    const std::optional<int> imported = model.imported();
    m_imported->setVisible(imported.has_value());
    if (imported)
        m_importedText->setText(QStringLiteral("Imported %1 connection%2.").arg(*imported).arg(*imported == 1 ? "" : "s"));

    m_close->setText(imported ? QStringLiteral("Close") : QStringLiteral("Cancel"));
    m_import->setVisible(!imported);
    // A count of none reads as a broken button; the disabled button already says it.
    m_import->setText(model.includedCount() > 0 ? QStringLiteral("Import %1").arg(model.includedCount())
                                                : QStringLiteral("Import"));
    // The busy check keeps a second import from being started by this button while the model is
    // still working.
    m_import->setEnabled(model.includedCount() > 0 && !model.busy());
}

// Makes the label without a parent; the table takes ownership when rebuildTable() sets it as a
// cell widget.
QWidget *TablePlusImportSheet::noteCell(const QString &note, int column) const
{
    auto *label = captionLabel(note, nullptr);
    label->setObjectName(QStringLiteral("note"));
    label->setContentsMargins(4, 2, 4, 2);
    SheetParts::tintText(*label, SystemColors::orange());
    // A wrapped label needs more height the narrower its column is. The height for the present
    // column width becomes the minimum, which resizeRowsToContents() then respects. Font and
    // margins must be set before, since both enter into the measurement.
    label->setMinimumHeight(label->heightForWidth(m_table->horizontalHeader()->sectionSize(column)));
    return label;
}

// Rows are rebuilt in place: a cell widget of the row's previous candidate must not
// cover the new text.
void TablePlusImportSheet::setCell(int row, int column, QTableWidgetItem *item)
{
    m_table->removeCellWidget(row, column);
    // The table owns its items: setItem() deletes the one that stood here.
    m_table->setItem(row, column, item);
}

// Fills one row for each candidate, with the row number as the candidate's index in the model. The
// checkbox and the key button hand that number back, so the table must not be sorted or filtered
// on its own.
void TablePlusImportSheet::rebuildTable()
{
    const QList<TablePlusImport::Candidate> &candidates = m_model->candidates();
    m_table->setRowCount(int(candidates.size()));
    for (int row = 0; row < candidates.size(); ++row) {
        const TablePlusImport::Candidate &candidate = candidates[row];
        auto *include = new QCheckBox;
        include->setObjectName(QStringLiteral("include"));
        // Set before the signal is connected, so filling the row does not report a change to the
        // model and start another rebuild.
        include->setChecked(candidate.include);
        // A candidate with a note cannot be imported, so its box cannot be ticked.
        include->setEnabled(!candidate.note);
        include->setAccessibleName(QStringLiteral("Import ") + candidate.config.name);
        // Queued: the change rebuilds the row, and with it this box.
        connect(include, &QCheckBox::toggled, m_model, [model = m_model, row](bool on) {
            // The call is bound to the model and captures neither the sheet nor the checkbox,
            // either of which may be gone when it runs.
            QMetaObject::invokeMethod(model, [model, row, on] { model->setInclude(row, on); }, Qt::QueuedConnection);
        });
        // A cell widget fills its whole cell; the box sits in a wrapper with a layout to stand in
        // the middle.
        auto *includeCell = new QWidget;
        auto *centre = new QHBoxLayout(includeCell);
        centre->setContentsMargins(0, 0, 0, 0);
        centre->addWidget(include, 0, Qt::AlignCenter);
        m_table->setCellWidget(row, includeColumn, includeCell);

        // Name and password cells never hold a widget, so they need no setCell(); the driver and
        // server cells may carry a note from the previous fill.
        m_table->setItem(row, nameColumn, textItem(candidate.config.name, Fonts::ui()));
        m_table->setItem(row, passwordColumn, textItem(passwordText(candidate), Fonts::ui()));
        QTableWidgetItem *driver = textItem(candidate.driver, Fonts::ui());
        driver->setForeground(SystemColors::secondaryText(m_table));
        setCell(row, driverColumn, driver);
        setCell(row, serverColumn, textItem(candidate.serverText(), Fonts::ui()));
        // A note stands in the column it speaks of: an engine that cannot be imported
        // under Driver, a host that cannot be used under Server.
        if (candidate.note) {
            const int column = candidate.unsupportedServer ? driverColumn : serverColumn;
            // The text item would still be painted beneath the note. takeItem() gives up the
            // table's ownership, hence the delete.
            delete m_table->takeItem(row, column);
            QWidget *note = noteCell(*candidate.note, column);
            // Here the note takes the place of the server text, which stays readable as a tool
            // tip.
            if (column == serverColumn)
                note->setToolTip(plainToolTip(candidate.serverText()));
            m_table->setCellWidget(row, column, note);
        }
        m_table->setCellWidget(row, keyColumn, keyCell(row));
    }
    // Comes after the loop, when the notes and key cells that decide the row heights are in place.
    m_table->resizeRowsToContents();
}

QWidget *TablePlusImportSheet::keyCell(qsizetype row)
{
    const TablePlusImport::Candidate &candidate = m_model->candidates().at(row);
    const std::optional<SSHConfig> &ssh = candidate.config.ssh;
    // Without SSH there is no key to choose, and a candidate with a note cannot be imported
    // anyway: both get a dash.
    if (!ssh || candidate.note) {
        auto *none = new QLabel(QStringLiteral("—"));
        SheetParts::makeSecondary(*none);
        return none;
    }
    auto *cell = new QWidget;
    auto *column = new QVBoxLayout(cell);
    column->setContentsMargins(2, 2, 2, 2);
    column->setSpacing(3);
    if (ssh->auth == SSHAuth::keyFile) {
        // A path already chosen wins, shown by its file name: "/keys/id_rsa" gives "id_rsa".
        // Otherwise the key name that came with the candidate is shown, if there is one.
        const QString name = !ssh->keyPath.isEmpty() ? QFileInfo(ssh->keyPath).fileName()
                                                     : candidate.sshKeyName.value_or(QStringLiteral("No file selected"));
        auto *key = captionLabel(name, cell);
        key->setWordWrap(false);
        key->setObjectName(QStringLiteral("keyName"));
        key->setToolTip(plainToolTip(ssh->keyPath));
        column->addWidget(key);
        if (ssh->keyFileIssue())
            column->addWidget(SheetParts::symbolLabel(QStringLiteral("exclamationmark.triangle"),
                                                      QStringLiteral("Key file needed"), Fonts::caption(),
                                                      SystemColors::orange(), cell));
    }
    // Stands outside the block above, so a connection whose SSH login does not use a key file is
    // offered a key too.
    auto *button = new QPushButton(ssh->keyPath.isEmpty() ? QStringLiteral("Choose Key…") : QStringLiteral("Change Key…"), cell);
    button->setFont(Fonts::caption());
    button->setAutoDefault(false);
    // Queued, because choosing a key can lead to a rebuild that replaces this very button; its
    // click is over by then.
    connect(button, &QPushButton::clicked, this, [this, row] { chooseKey(row); }, Qt::QueuedConnection);
    column->addWidget(button, 0, Qt::AlignLeft);
    return cell;
}

void TablePlusImportSheet::pick()
{
    if (const std::optional<QString> path = m_chooseExport(m_model->source()))
        m_model->choose(*path);
}

void TablePlusImportSheet::chooseKey(qsizetype row)
{
    // The queued click carries a row number from an earlier fill, so the row and its SSH settings
    // are checked against the present list.
    if (row >= m_model->candidates().size() || !m_model->candidates().at(row).config.ssh)
        return;
    // A cancelled dialog returns nothing, and the key path stays as it was.
    if (const std::optional<QString> path = m_chooseKey(m_model->candidates().at(row).config.ssh->keyPath))
        m_model->setKeyPath(row, *path);
}

// accept(), reject(), Escape and the window's close button all arrive here, which makes it the one
// place to clear passwords on closing.
void TablePlusImportSheet::done(int result)
{
    // An import under way finishes in the application model; only its count goes unseen.
    m_password->clear();
    // Done before the base class hides the dialog and emits finished, so whoever listens to that
    // meets a model already cleared.
    m_model->clearSecrets();
    QDialog::done(result);
}

} // namespace marlox
