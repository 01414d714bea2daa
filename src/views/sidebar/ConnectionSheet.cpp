#include "views/sidebar/ConnectionSheet.h"

#include "app/AppModel.h"
#include "app/ConnectionEditor.h"
#include "views/shared/Divider.h"
#include "views/shared/ElidedLabel.h"
#include "views/shared/EnvironmentColors.h"
#include "views/shared/FilePanel.h"
#include "views/shared/Fonts.h"
#include "views/shared/PathField.h"
#include "views/shared/PlainText.h"
#include "views/shared/SheetPlacement.h"
#include "views/shared/SheetParts.h"
#include "views/shared/SystemColors.h"
#include "views/shared/WidgetFacts.h"
#include "views/sidebar/ConnectionSSHSection.h"
#include "views/sidebar/ConnectionServerSection.h"
#include "views/sidebar/ConnectionTestStatus.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace marlox {

using namespace ConnectionFormFields;

namespace {

// The design width in pixels, never scaled down with a smaller desktop font.
constexpr int kSheetWidth = 640;
// The design heights: PostgreSQL's form, and every other engine's.
constexpr int kPostgresHeight = 740;
constexpr int kOtherHeight = 560;

// A filled circle of 10 by 10 points in the environment's colour; a faint grey for none.
QIcon environmentDot(EnvironmentColor color, const QPalette &palette)
{
    const int size = qRound(Fonts::scaled(10));
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = environmentFill(color);
    if (color == EnvironmentColor::none) {
        fill = palette.color(QPalette::PlaceholderText);
        fill.setAlphaF(0.3f);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawEllipse(0, 0, size, size);
    return QIcon(pixmap);
}

QGroupBox *section(const QString &title, QWidget *content, QWidget *parent)
{
    auto *box = new QGroupBox(title, parent);
    auto *layout = new QVBoxLayout(box);
    // The box's rows sit a little closer to its frame above and below than the style's
    // default: with a tunnel the form still fits the default window with room to spare.
    const QMargins margins = layout->contentsMargins();
    const int edge = qRound(Fonts::scaled(6));
    layout->setContentsMargins(margins.left(), std::min(margins.top(), edge), margins.right(), std::min(margins.bottom(), edge));
    layout->addWidget(content);
    return box;
}

// Every section's fields start at one column, as wide as the widest label the sections
// have for the engine shown; a label that may wrap or shorten (the host's, long for
// MongoDB) does so within it instead of pushing its section's fields to the right.
void alignFieldColumns(QWidget &form)
{
    QList<QLabel *> labels;
    for (const QFormLayout *layout : form.findChildren<QFormLayout *>()) {
        for (int row = 0; row < layout->rowCount(); ++row) {
            if (const QLayoutItem *item = layout->itemAt(row, QFormLayout::LabelRole)) {
                if (auto *label = qobject_cast<QLabel *>(item->widget()))
                    labels.append(label);
            }
        }
    }
    int column = 0;
    for (const QLabel *label : std::as_const(labels)) {
        if (!qobject_cast<const ElidedLabel *>(label))
            column = std::max(column, label->sizeHint().width());
    }
    for (QLabel *label : std::as_const(labels))
        label->setFixedWidth(column);
}

// A window-modal box over `window`: the sheet that saved is gone by then.
void tellPasswordNotSaved(QWidget &window, const PasswordNotSaved &notSaved)
{
    auto *box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Password not saved"), QString(), QMessageBox::Ok,
                                &window);
    box->setObjectName(QStringLiteral("passwordNotSaved"));
    setPlainTexts(*box, notSaved.text, notSaved.informative + QStringLiteral("\n\n") + notSaved.detail);
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

} // namespace

ConnectionSheet::ConnectionSheet(AppModel &app, ConnectionConfig original, QWidget *parent)
    : QDialog(parent), m_editor(new ConnectionEditor(app, std::move(original), this))
{
    setWindowModality(Qt::WindowModal);
    WidgetFacts::setHeightByDesign(*this);
    setWindowTitle(m_editor->isNew() ? QStringLiteral("New Connection") : QStringLiteral("Edit Connection"));
    m_chooseFile = [this](const QString &) { return chooseExistingFile(this, QStringLiteral("Choose Database File")); };

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildHeader());
    layout->addWidget(new Divider(this));
    m_scroll = new QScrollArea(this);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidget(buildForm());
    // Rows that show or hide deep in the form (a tunnel's, a certificate's) reach its
    // layout an event later; the sheet takes its height once they have.
    m_scroll->widget()->installEventFilter(this);
    layout->addWidget(m_scroll, 1);
    layout->addWidget(new Divider(this));
    m_keyringNote = new QLabel(this);
    m_keyringNote->setObjectName(QStringLiteral("keyringNote"));
    m_keyringNote->setWordWrap(true);
    m_keyringNote->setTextFormat(Qt::PlainText);
    m_keyringNote->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_keyringNote->setFont(Fonts::ui(10));
    m_keyringNote->setContentsMargins(qRound(Fonts::scaled(12)), qRound(Fonts::scaled(8)), qRound(Fonts::scaled(12)), 0);
    SheetParts::tintText(*m_keyringNote, SystemColors::orange());
    layout->addWidget(m_keyringNote);
    layout->addWidget(buildButtonRow());

    connect(m_editor, &ConnectionEditor::formChanged, this, &ConnectionSheet::refresh);
    connect(m_editor, &ConnectionEditor::testChanged, this, &ConnectionSheet::refreshButtons);
    connect(m_editor, &ConnectionEditor::savingChanged, this, &ConnectionSheet::refreshButtons);
    refresh();
    // The keyboard starts in the first field: the connection string of a new connection,
    // the name of one being edited.
    (m_pasted ? m_pasted : m_name)->setFocus(Qt::OtherFocusReason);
    // Sized before it shows, the sheet opens centred over its window at its engine's height.
    fitForm();
}

ConnectionSheet::~ConnectionSheet()
{
    // The fields' own copies of the secrets go with the sheet; the model wipes its own.
    for (QLineEdit *field : findChildren<QLineEdit *>()) {
        if (field->echoMode() == QLineEdit::Password)
            field->clear();
    }
}

void ConnectionSheet::setCertificateChooser(FileChooser chooser)
{
    m_server->setCertificateChooser(std::move(chooser));
}

void ConnectionSheet::setKeyChooser(FileChooser chooser)
{
    m_ssh->setKeyChooser(std::move(chooser));
}

void ConnectionSheet::setKnownHostsFile(std::optional<QString> file)
{
    m_editor->setKnownHostsFile(std::move(file));
}

QWidget *ConnectionSheet::buildHeader()
{
    auto *header = new QWidget(this);
    auto *layout = new QVBoxLayout(header);
    const int padding = qRound(Fonts::scaled(20));
    layout->setContentsMargins(padding, padding, padding, padding);
    layout->setSpacing(qRound(Fonts::scaled(5)));
    m_title = new QLabel(m_editor->isNew() ? QStringLiteral("New Connection") : QStringLiteral("Edit Connection"), header);
    m_title->setObjectName(QStringLiteral("title"));
    m_title->setFont(Fonts::ui(17, QFont::DemiBold));
    m_subtitle = new QLabel(header);
    m_subtitle->setObjectName(QStringLiteral("subtitle"));
    m_subtitle->setFont(Fonts::ui(12));
    m_subtitle->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(m_title);
    layout->addWidget(m_subtitle);
    return header;
}

QWidget *ConnectionSheet::buildForm()
{
    auto *form = new QWidget(this);
    auto *layout = new QVBoxLayout(form);

    if (m_editor->isNew()) {
        auto *pasteRow = new QWidget(form);
        auto *pasteLayout = new QHBoxLayout(pasteRow);
        pasteLayout->setContentsMargins(0, 0, 0, 0);
        m_pasted = new QLineEdit(pasteRow);
        m_pasted->setObjectName(QStringLiteral("pasteField"));
        m_pasted->setPlaceholderText(QStringLiteral("Paste a database connection string"));
        m_pasted->setFont(Fonts::fixed(12));
        m_pasted->setToolTip(QStringLiteral("PostgreSQL, MySQL, MongoDB and Supabase connection strings are supported."));
        m_pasted->installEventFilter(this);
        connect(m_pasted, &QLineEdit::textEdited, this, [this](const QString &text) { m_editor->setPasted(text); });
        m_fill = new QPushButton(QStringLiteral("Fill"), pasteRow);
        m_fill->setObjectName(QStringLiteral("fillButton"));
        connect(m_fill, &QPushButton::clicked, this, [this] { m_editor->fillFromPasted(); });
        pasteLayout->addWidget(m_pasted, 1);
        pasteLayout->addWidget(m_fill);
        layout->addWidget(pasteRow);
    }

    auto *general = new QWidget(form);
    auto *generalForm = new QFormLayout(general);
    generalForm->setContentsMargins(0, 0, 0, 0);
    m_name = new QLineEdit(general);
    m_name->setObjectName(QStringLiteral("nameField"));
    connect(m_name, &QLineEdit::textEdited, this,
            [this](const QString &text) { m_editor->editConfig([&](ConnectionConfig &c) { c.name = text; }); });
    generalForm->addRow(QStringLiteral("Name"), m_name);

    m_kind = new QComboBox(general);
    m_kind->setObjectName(QStringLiteral("typePicker"));
    m_kind->addItem(QStringLiteral("PostgreSQL"), int(DatabaseKind::postgres));
    m_kind->addItem(QStringLiteral("MySQL / MariaDB"), int(DatabaseKind::mysql));
    m_kind->addItem(QStringLiteral("SQLite"), int(DatabaseKind::sqlite));
    m_kind->addItem(QStringLiteral("MongoDB"), int(DatabaseKind::mongo));
    connect(m_kind, &QComboBox::activated, this,
            [this](int index) { m_editor->chooseKind(DatabaseKind(m_kind->itemData(index).toInt())); });
    generalForm->addRow(QStringLiteral("Type"), m_kind);

    m_folder = new QLineEdit(general);
    m_folder->setObjectName(QStringLiteral("folderField"));
    m_folder->setPlaceholderText(QStringLiteral("Optional group"));
    connect(m_folder, &QLineEdit::textEdited, this,
            [this](const QString &text) { m_editor->editConfig([&](ConnectionConfig &c) { c.folder = text; }); });
    generalForm->addRow(QStringLiteral("Folder"), m_folder);

    m_color = new QComboBox(general);
    m_color->setObjectName(QStringLiteral("environmentPicker"));
    for (EnvironmentColor color : {EnvironmentColor::none, EnvironmentColor::green, EnvironmentColor::blue,
                                   EnvironmentColor::teal, EnvironmentColor::yellow, EnvironmentColor::red})
        m_color->addItem(environmentDot(color, palette()), environmentTitle(color), int(color));
    m_color->setToolTip(
        QStringLiteral("Tags the connection everywhere it appears, so production is never mistaken for local"));
    connect(m_color, &QComboBox::activated, this, [this](int index) {
        const auto color = EnvironmentColor(m_color->itemData(index).toInt());
        m_editor->editConfig([&](ConnectionConfig &c) { c.color = color; });
    });
    // The favourite mark follows the environment on its row: both only tag the connection,
    // and the row they share keeps a tunnel's form within the default window.
    auto *tagRow = new QWidget(general);
    auto *tagLayout = new QHBoxLayout(tagRow);
    tagLayout->setContentsMargins(0, 0, 0, 0);
    m_color->setParent(tagRow);
    m_favorite = new QCheckBox(QStringLiteral("Favorite"), tagRow);
    m_favorite->setObjectName(QStringLiteral("favoriteToggle"));
    connect(m_favorite, &QCheckBox::toggled, this,
            [this](bool on) { m_editor->editConfig([&](ConnectionConfig &c) { c.favorite = on; }); });
    tagLayout->addWidget(m_color, 1);
    tagLayout->addSpacing(qRound(Fonts::scaled(12)));
    tagLayout->addWidget(m_favorite);
    generalForm->addRow(QStringLiteral("Environment"), tagRow);
    qobject_cast<QLabel *>(generalForm->labelForField(tagRow))->setBuddy(m_color);
    m_general = general;
    layout->addWidget(general);

    m_server = new ConnectionServerSection(*m_editor, form);
    m_serverBox = new QWidget(form);
    m_serverBox->setObjectName(QStringLiteral("serverSection"));
    auto *serverLayout = new QVBoxLayout(m_serverBox);
    serverLayout->setContentsMargins(0, 0, 0, 0);
    serverLayout->addWidget(section(QStringLiteral("Server"), m_server, m_serverBox));
    m_ssh = new ConnectionSSHSection(*m_editor, m_serverBox);
    serverLayout->addWidget(section(QString(), m_ssh, m_serverBox));
    layout->addWidget(m_serverBox);

    auto *file = new QWidget(form);
    auto *fileForm = new QFormLayout(file);
    fileForm->setContentsMargins(0, 0, 0, 0);
    auto *pathRow = new QWidget(file);
    auto *pathLayout = new QHBoxLayout(pathRow);
    pathLayout->setContentsMargins(0, 0, 0, 0);
    m_filePath = new PathField(pathRow);
    m_filePath->setObjectName(QStringLiteral("filePathField"));
    m_filePath->setPlaceholderText(QStringLiteral("/path/to/database.sqlite"));
    connect(m_filePath, &QLineEdit::textEdited, this,
            [this](const QString &text) { m_editor->editConfig([&](ConnectionConfig &c) { c.filePath = text; }); });
    auto *chooseFile = new QPushButton(QStringLiteral("Choose…"), pathRow);
    chooseFile->setObjectName(QStringLiteral("chooseFileButton"));
    connect(chooseFile, &QPushButton::clicked, this, &ConnectionSheet::chooseFile);
    pathLayout->addWidget(m_filePath, 1);
    pathLayout->addWidget(chooseFile);
    fileForm->addRow(QStringLiteral("Path"), pathRow);
    m_fileReadOnly = new QCheckBox(QStringLiteral("Open read-only"), file);
    m_fileReadOnly->setObjectName(QStringLiteral("fileReadOnlyToggle"));
    connect(m_fileReadOnly, &QCheckBox::toggled, this,
            [this](bool on) { m_editor->editConfig([&](ConnectionConfig &c) { c.readOnly = on; }); });
    fileForm->addRow(m_fileReadOnly);
    m_fileContent = file;
    m_fileBox = section(QStringLiteral("File"), file, form);
    m_fileBox->setObjectName(QStringLiteral("fileSection"));
    layout->addWidget(m_fileBox);

    layout->addStretch(1);
    return form;
}

QWidget *ConnectionSheet::buildButtonRow()
{
    auto *row = new QWidget(this);
    auto *column = new QVBoxLayout(row);
    const int padding = qRound(Fonts::scaled(12));
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(padding);
    auto *layout = new QHBoxLayout;
    layout->setSpacing(padding);

    m_test = new QPushButton(QStringLiteral("Test Connection"), row);
    m_test->setObjectName(QStringLiteral("testButton"));
    m_test->setAutoDefault(false);
    connect(m_test, &QPushButton::clicked, this,
            [this] { m_editor->startTest(ConnectionEditor::TestKind::database); });
    m_stop = new QPushButton(QStringLiteral("Stop Test"), row);
    m_stop->setObjectName(QStringLiteral("stopButton"));
    m_stop->setAutoDefault(false);
    connect(m_stop, &QPushButton::clicked, this, [this] { m_editor->invalidateTest(); });
    m_cancel = new QPushButton(QStringLiteral("Cancel"), row);
    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    m_cancel->setAutoDefault(false);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    m_save = new QPushButton(m_editor->isNew() ? QStringLiteral("Create") : QStringLiteral("Save"), row);
    m_save->setObjectName(QStringLiteral("saveButton"));
    SheetParts::makeProminent(*m_save);
    m_save->setFocusPolicy(Qt::NoFocus);
    connect(m_save, &QPushButton::clicked, this, &ConnectionSheet::save);

    // What saving still needs stands beside the button it disables, in the row's free
    // room: a line of its own kept for it, empty most of the time, made the sheet of a
    // tunnel as tall as the window, and one that came and went moved the buttons.
    m_validation = new ElidedLabel(Qt::ElideRight, row);
    m_validation->setObjectName(QStringLiteral("validationNote"));
    m_validation->setFont(Fonts::ui(10));
    m_validation->setForegroundRole(QPalette::PlaceholderText);
    m_validation->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    // The test's outcome takes a row of its own above the buttons, so a long server message
    // wraps across the sheet's width instead of into a column between them.
    column->addWidget(new ConnectionTestStatus(*m_editor, row));
    column->addLayout(layout);
    layout->addWidget(m_test);
    layout->addWidget(m_stop);
    layout->addWidget(m_validation, 1);
    layout->addWidget(m_cancel);
    layout->addWidget(m_save);
    return row;
}

void ConnectionSheet::refresh()
{
    const ConnectionConfig &config = m_editor->config();
    const bool sqlite = config.kind == DatabaseKind::sqlite;
    m_subtitle->setText(m_editor->isNew() ? QStringLiteral("Choose your database and enter its connection details.")
                                          : m_editor->effectiveConfig().displayName());
    if (m_pasted) {
        showText(m_pasted, m_editor->pasted());
        m_fill->setEnabled(!m_editor->pasted().isEmpty());
    }
    showText(m_name, config.name);
    m_name->setPlaceholderText(sqlite ? QStringLiteral("My database") : QStringLiteral("Production"));
    showChoice(m_kind, int(config.kind));
    showText(m_folder, config.folder);
    showChoice(m_color, int(config.color));
    showChecked(m_favorite, config.favorite);
    m_serverBox->setVisible(!sqlite);
    m_fileBox->setVisible(sqlite);
    showText(m_filePath, config.filePath);
    showChecked(m_fileReadOnly, config.readOnly);

    alignFieldColumns(*m_scroll->widget());

    m_validation->setFullText(m_editor->effectiveConfig().validationMessage().value_or(QString()));
    const std::optional<QString> keyringNote = m_editor->keyringNote();
    m_keyringNote->setVisible(keyringNote.has_value());
    m_keyringNote->setText(keyringNote.value_or(QString()));
    scheduleFit();
    refreshButtons();
}

void ConnectionSheet::refreshButtons()
{
    const bool testing = m_editor->testRunning();
    m_test->setEnabled(!testing);
    m_stop->setVisible(testing);
    m_save->setEnabled(m_editor->canSave());
    m_cancel->setEnabled(!m_editor->saving());
}

void ConnectionSheet::scheduleFit()
{
    if (m_fitPending)
        return;
    m_fitPending = true;
    // The sections and the status line show their new rows as they hear of the change,
    // after this; the size is taken once they have.
    QMetaObject::invokeMethod(this, &ConnectionSheet::fitForm, Qt::QueuedConnection);
}

void ConnectionSheet::fitForm()
{
    m_fitPending = false;
    layout()->activate();
    // Measured from a settled form, laid out for the rows just shown or hidden.
    m_scroll->widget()->layout()->activate();
    // The general rows stand outside the sections' boxes: inset as far as the boxes inset
    // their rows, their fields start at the sections' column.
    const QWidget *boxed = m_serverBox->isVisible() ? static_cast<QWidget *>(m_server) : m_fileContent;
    const int inset = boxed->mapTo(m_scroll->widget(), QPoint(0, 0)).x() - m_general->x();
    if (QLayout *rows = m_general->layout(); inset >= 0 && rows->contentsMargins().left() != inset) {
        rows->setContentsMargins(inset, 0, inset, 0);
        layout()->activate();
    }
    // As tall as its engine asks, PostgreSQL's form with the most rows, and no taller than
    // the room over its window. Only a change of engine changes it: a status, a note or a
    // tunnel's rows that come and go take their room from the form, which scrolls, and
    // leave the buttons where the user aims.
    const int width = std::max(kSheetWidth, minimumSizeHint().width());
    const int design = SheetParts::designLength(m_editor->config().kind == DatabaseKind::postgres ? kPostgresHeight
                                                                                                  : kOtherHeight);
    resize(width, std::min(design, tallestSheetHeight(*this)));
    keepInsideRoom(*this);
}

void ConnectionSheet::chooseFile()
{
    if (const std::optional<QString> path = m_chooseFile(m_editor->config().filePath))
        m_editor->chooseFile(*path);
}

void ConnectionSheet::save()
{
    if (!m_editor->canSave())
        return;
    [](QPointer<ConnectionSheet> self, ConnectionEditor *editor, QPointer<QWidget> window) -> QCoro::Task<void> {
        auto saving = editor->save();
        const std::optional<PasswordNotSaved> notSaved = co_await std::move(saving);
        // The connection is saved either way: the sheet closes, and a password the keyring
        // did not keep is told over the window, where the user goes on.
        if (self)
            self->accept();
        if (notSaved && window)
            tellPasswordNotSaved(*window, *notSaved);
    }(this, m_editor, parentWidget() ? parentWidget()->window() : nullptr);
}

void ConnectionSheet::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    m_editor->takeDraft();
}

void ConnectionSheet::hideEvent(QHideEvent *event)
{
    m_editor->invalidateTest();
    QDialog::hideEvent(event);
}

bool ConnectionSheet::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_scroll->widget() && event->type() == QEvent::LayoutRequest)
        scheduleFit();
    // Return in the paste box fills the form; it must not reach the default button.
    if (watched == m_pasted && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            m_editor->fillFromPasted();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace marlox
