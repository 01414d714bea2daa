/*
 * Lets the user switch a session to another of its databases. A change of the search or of the
 * session's schemas runs rebuild, which refills the list and ends in refreshEnabled, where the
 * controls are matched to the pick and to a running switch. openPicked starts the coroutine
 * switchDatabase, which closes the sheet on success, or writes the reason into the error label and
 * leaves the sheet open. Whether a switch is running is known to the session alone; the sheet asks
 * it each time and follows its signal.
 */
#include "views/sidebar/OpenDatabaseSheet.h"

#include "session/Session.h"
#include "views/shared/Fonts.h"
#include "views/shared/Icons.h"
#include "views/shared/SheetParts.h"
#include "views/sidebar/PickerSelection.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>


namespace marlox {

namespace {

const auto nameOf = [](const SchemaInfo &schema) { return schema.name; };

// The sheet and the session can be destroyed while the switch is awaited, so both come as
// QPointer, and the sheet is tested again after the await. The name is taken by value because the
// coroutine may outlive the caller's copy. The error label is a plain pointer to a child of the
// sheet, so it is touched only once the sheet is known to be alive.
QCoro::Task<void> switchDatabase(QPointer<OpenDatabaseSheet> sheet, QPointer<Session> session, QString name,
                                 QLabel *error)
{
    if (!session)
        co_return;
    try {
        co_await session->selectDatabase(name);
    } catch (const DatabaseError &failure) {
        if (sheet) {
            error->setText(failure.message);
            error->show();
        }
        co_return;
    } catch (const std::exception &failure) {
        if (sheet) {
            error->setText(QString::fromUtf8(failure.what()));
            error->show();
        }
        co_return;
    }
    // accept does not go through the overridden reject, so the guard there cannot hold the sheet
    // open after a successful switch.
    if (sheet)
        sheet->accept();
}

} // namespace

QList<SchemaInfo> OpenDatabaseSheet::matches(const QList<SchemaInfo> &schemas, const QString &search)
{
    // A blank search lists everything. Otherwise the query may stand anywhere in the name in
    // either case: "shop" finds "WebShop".
    const QString query = search.trimmed();
    if (query.isEmpty())
        return schemas;
    QList<SchemaInfo> found;
    std::copy_if(schemas.cbegin(), schemas.cend(), std::back_inserter(found),
                 [&](const SchemaInfo &schema) { return schema.name.contains(query, Qt::CaseInsensitive); });
    return found;
}

OpenDatabaseSheet::OpenDatabaseSheet(Session &session, QWidget *parent)
    : QDialog(parent), m_session(session), m_search(new QLineEdit(this)), m_list(new QListWidget(this)),
      m_empty(new QLabel(QStringLiteral("No databases match your search."), this)), m_error(new QLabel(this)),
      m_progress(new QProgressBar(this)), m_opening(new QLabel(QStringLiteral("Opening…"), this)),
      m_cancel(new QPushButton(QStringLiteral("Cancel"), this)), m_open(new QPushButton(QStringLiteral("Open"), this))
{
    setWindowTitle(QStringLiteral("Open Database"));
    setWindowModality(Qt::WindowModal);
    setFixedWidth(SheetParts::designLength(420));
    auto *title = new QLabel(QStringLiteral("Open Database"), this);
    title->setFont(Fonts::ui(17, QFont::DemiBold));
    auto *connection = new QLabel(session.config().displayName(), this);
    connection->setTextFormat(Qt::PlainText);
    connection->setForegroundRole(QPalette::PlaceholderText);
    m_search->setPlaceholderText(QStringLiteral("Search databases"));
    // The empty line takes the list's place, at the list's size, when nothing is found.
    m_listOrEmpty = new QStackedWidget(this);
    m_listOrEmpty->addWidget(m_list);
    m_listOrEmpty->addWidget(m_empty);
    m_listOrEmpty->setFixedHeight(SheetParts::designLength(260));
    m_empty->setForegroundRole(QPalette::PlaceholderText);
    m_empty->setAlignment(Qt::AlignCenter);
    auto *note = new QLabel(QStringLiteral("Opens this database for browsing and SQL queries. Existing table tabs and "
                                           "pending edits are kept with their original database."),
                            this);
    note->setWordWrap(true);
    note->setFont(Fonts::ui(12));
    note->setForegroundRole(QPalette::PlaceholderText);
    m_error->setWordWrap(true);
    m_error->setTextFormat(Qt::PlainText);
    m_error->setStyleSheet(QStringLiteral("color: #d70015;"));
    m_error->hide();
    // Equal ends make the bar a busy indicator, as the length of a switch is not known.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setFixedSize(int(Fonts::scaled(40)), int(Fonts::scaled(8)));
    SheetParts::makeProminent(*m_open);
    m_cancel->setAutoDefault(false);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_progress);
    buttons->addWidget(m_opening);
    buttons->addStretch();
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_open);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(12);
    layout->addWidget(title);
    layout->addWidget(connection);
    layout->addWidget(m_search);
    layout->addWidget(m_listOrEmpty);
    layout->addWidget(note);
    layout->addWidget(m_error);
    layout->addLayout(buttons);

    connect(m_search, &QLineEdit::textChanged, this, &OpenDatabaseSheet::rebuild);
    connect(m_search, &QLineEdit::returnPressed, this, &OpenDatabaseSheet::openPicked);
    connect(m_open, &QPushButton::clicked, this, &OpenDatabaseSheet::openPicked);
    connect(m_cancel, &QPushButton::clicked, this, &OpenDatabaseSheet::reject);
    connect(m_list, &QListWidget::currentItemChanged, this, [this](QListWidgetItem *item) {
        // Without this, the clearing in rebuild would empty the pick before the loop could select
        // it again.
        if (m_filling)
            return;
        m_picked = item ? std::optional(item->data(Qt::UserRole).toString()) : std::nullopt;
        refreshEnabled();
    });
    connect(&session, &Session::switchingDatabaseChanged, this, &OpenDatabaseSheet::refreshEnabled);
    // The schemas can change while the sheet is open; the list is then refilled with the search
    // still applied.
    connect(&session, &Session::schemasChanged, this, &OpenDatabaseSheet::rebuild);

    const QList<SchemaInfo> all = matches(session.schemas(), QString());
    // Starts on the database in use, or else on the first one listed; rebuild replaces it if it is
    // not in the list.
    m_picked = session.selectedDatabase() ? session.selectedDatabase()
                                          : (all.isEmpty() ? std::nullopt : std::optional(all.first().name));
    rebuild();
    setFocusProxy(m_search);
    m_search->setFocus();
}

void OpenDatabaseSheet::rebuild()
{
    const QList<SchemaInfo> found = matches(m_session.schemas(), m_search->text());
    m_picked = keptOrFirst<QString>(m_picked, found, nameOf);
    m_filling = true;
    m_list->clear();
    for (const SchemaInfo &schema : found) {
        auto *item = new QListWidgetItem(Icons::symbol(QStringLiteral("cylinder.split.1x2")), schema.name, m_list);
        // The bare name is kept apart from the shown text, because the current database gets a
        // suffix there that must not end up in m_picked.
        item->setData(Qt::UserRole, schema.name);
        if (m_session.selectedDatabase() == schema.name) {
            item->setText(schema.name + QStringLiteral("    Current"));
            item->setData(Qt::AccessibleDescriptionRole, QStringLiteral("Current"));
        }
        if (m_picked == schema.name)
            m_list->setCurrentItem(item);
    }
    m_filling = false;
    m_listOrEmpty->setCurrentWidget(found.isEmpty() ? static_cast<QWidget *>(m_empty) : m_list);
    refreshEnabled();
}

void OpenDatabaseSheet::refreshEnabled()
{
    const bool switching = m_session.switchingDatabase();
    const QList<SchemaInfo> found = matches(m_session.schemas(), m_search->text());
    // A pick counts only while it is listed under the present search, so Open is not offered for a
    // name that is filtered out or gone from the schemas.
    const bool listed = m_picked && std::any_of(found.cbegin(), found.cend(),
                                                [&](const SchemaInfo &schema) { return schema.name == *m_picked; });
    // Locked together during a switch, so that neither the search nor the pick can be changed by
    // the user until it ends.
    for (QWidget *control : std::initializer_list<QWidget *>{m_search, m_list, m_cancel})
        control->setEnabled(!switching);
    m_open->setEnabled(!switching && listed);
    m_progress->setVisible(switching);
    m_opening->setVisible(switching);
}

void OpenDatabaseSheet::reject()
{
    // Escape and closing the window also arrive here, not just Cancel, so this one check keeps the
    // sheet open until the switch has ended and its outcome can be shown.
    if (m_session.switchingDatabase())
        return;
    QDialog::reject();
}

void OpenDatabaseSheet::openPicked()
{
    // Return in the search field calls this directly, so the conditions that disable the Open
    // button are checked again here and just below. This also keeps a second Return from starting
    // another switch while one is running.
    if (!m_picked || m_session.switchingDatabase())
        return;
    const QList<SchemaInfo> found = matches(m_session.schemas(), m_search->text());
    if (std::none_of(found.cbegin(), found.cend(), [&](const SchemaInfo &schema) { return schema.name == *m_picked; }))
        return;
    // A QCoro task starts at once and runs on after its task object is dropped, so nothing needs
    // to hold it; the outcome reaches the user through the sheet.
    [[maybe_unused]] auto switching =
        switchDatabase(QPointer<OpenDatabaseSheet>(this), QPointer<Session>(&m_session), *m_picked, m_error);
}

} // namespace marlox
