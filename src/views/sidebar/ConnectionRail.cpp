/*
 * Shows the saved connections as a searchable column and passes what the user picks on to the
 * AppModel. Search text goes down to the list's model, and the model's resets come back to refresh
 * the no-match label and the spinner timer. Menus and message boxes open without blocking, so
 * their actions carry copies of the config or its id and run after the method that built them has
 * returned. Deleting goes through a confirmation box to deleteConnections, which reports what the
 * AppModel refused. Reading a password and duplicating are coroutines that check the rail still
 * exists when they resume.
 */
#include "views/sidebar/ConnectionRail.h"

#include "app/AppModel.h"
#include "app/ConnectionNavigation.h"
#include "model/ConnectionString.h"
#include "session/Session.h"
#include "views/shared/PopoverPlacement.h"
#include "views/shared/Divider.h"
#include "views/shared/FieldFrame.h"
#include "views/shared/Fonts.h"
#include "views/shared/ReadablePalette.h"
#include "views/shared/Icons.h"
#include "views/shared/PlainText.h"
#include "views/shared/SearchField.h"
#include "views/shared/Spinner.h"
#include "views/sidebar/ConnectionRailModel.h"
#include "views/sidebar/RailDelegate.h"

#include <QClipboard>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QTimer>
#include <QMenu>
#include <QPointer>
#include <QResizeEvent>

#include <QCoroTask>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace marlox {

namespace {

// Its rows are as wide as it shows them: laid out again when its width changes, as a list
// does on its own only when its height does.
class RailList : public QListView {
public:
    using QListView::QListView;

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QListView::resizeEvent(event);
        if (event->size().width() != event->oldSize().width())
            doItemsLayout();
    }
};

} // namespace

// Builds the widgets first, then connects them, then brings the state up to date by hand, since
// the model was filled before anything listened to its resets. `m_search` is the line edit inside
// `m_searchField`, so the field has to be initialised before it.
ConnectionRail::ConnectionRail(AppModel &app, QWidget *parent)
    : QWidget(parent), m_app(app), m_model(new ConnectionRailModel(app, this)), m_searchField(new SearchField(QStringLiteral("Search connections"), QStringLiteral("Clear connection search"), 14, this)),
      m_search(m_searchField->lineEdit()), m_noMatch(new QLabel(QStringLiteral("No matching connections"), this)),
      m_list(new RailList(this)), m_add(new QToolButton(this)), m_addMenu(new QMenu(this)),
      m_spinnerFrames(new QTimer(this))
{
    setObjectName(QStringLiteral("connectionRail"));
    setAutoFillBackground(true);

    auto *title = new QLabel(QStringLiteral("Connections"), this);
    title->setFont(Fonts::ui(13, QFont::DemiBold));
    title->setContentsMargins(int(Fonts::scaled(16)), int(Fonts::scaled(12)), int(Fonts::scaled(16)),
                              int(Fonts::scaled(12)));

    // The field's box on the text background fills its frame, which takes the accent
    // colour while the field has the keys.
    auto *searchBox = new FieldFrame(this);
    searchBox->setObjectName(QStringLiteral("searchBox"));
    searchBox->setContent(m_searchField, 8, 4);

    m_noMatch->setFont(Fonts::ui(12));
    m_noMatch->setForegroundRole(QPalette::PlaceholderText);
    m_noMatch->setContentsMargins(16, 8, 16, 8);

    m_list->setModel(m_model);
    m_list->setItemDelegate(new RailDelegate(m_list));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setMouseTracking(true);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    // The view measures one row and uses that size for the others, which holds only while the
    // delegate gives every row the same height.
    m_list->setUniformItemSizes(true);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    m_list->viewport()->setAttribute(Qt::WA_Hover);
    // Neither the list nor its viewport fills its background, so the rail's own grey shows through
    // behind the rows.
    m_list->setAutoFillBackground(false);
    m_list->viewport()->setAutoFillBackground(false);

    m_add->setText(QStringLiteral("Add connection"));
    m_add->setIcon(Icons::symbol(QStringLiteral("plus")));
    m_add->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_add->setAutoRaise(true);
    // A plain click opens the menu; the button has no action of its own.
    m_add->setPopupMode(QToolButton::InstantPopup);
    m_add->setToolTip(QStringLiteral("New connection (") + QKeySequence(QKeySequence::New).toString(QKeySequence::NativeText)
                      + u')');
    m_add->setMenu(m_addMenu);
    // Hides the small arrow the style draws on a button that has a menu.
    m_add->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; }"));
    // Has to run before configsChanged is connected below: it creates `m_deleteAll`, which that
    // handler uses without a null check.
    buildAddMenu();

    auto *divider = new Divider(this);
    auto *footer = new QHBoxLayout;
    footer->setContentsMargins(int(Fonts::scaled(16)), 0, int(Fonts::scaled(16)), 0);
    footer->addWidget(m_add);
    footer->addStretch();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(title);
    auto *searchPad = new QHBoxLayout;
    searchPad->setContentsMargins(10, 0, 10, 8);
    searchPad->addWidget(searchBox);
    layout->addLayout(searchPad);
    layout->addWidget(m_noMatch);
    // The stretch of 1 gives the list the height the other parts leave, which keeps the footer at
    // the bottom.
    layout->addWidget(m_list, 1);
    layout->addWidget(divider);
    auto *footerBox = new QWidget(this);
    footerBox->setFixedHeight(int(Fonts::scaled(40)));
    footerBox->setLayout(footer);
    layout->addWidget(footerBox);

    // The theme is judged by its window colour, before the rail's palette replaces it: a lightness
    // of 0.2 counts as dark and gives a grey of 0.13, one of 0.95 gives 0.91. This is done once,
    // at construction.
    const bool dark = palette().color(QPalette::Window).lightnessF() < 0.5;
    QPalette fill = palette();
    fill.setColor(QPalette::Window, QColor::fromRgbF(dark ? 0.13f : 0.91f, dark ? 0.13f : 0.91f, dark ? 0.13f : 0.91f));
    ReadablePalette::fitToWindow(fill); // "No matching connections" stands on this grey
    setPalette(fill);

    // The model filters first, because updateSearchState asks it whether any row is left.
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_model->setSearch(text);
        updateSearchState();
    });
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex &index) {
        if (const auto config = m_model->config(index))
            open(config->id);
    });
    // The first click of a double click has already sent clicked, so open runs again for the same
    // row and has to bear being repeated.
    connect(m_list, &QListView::doubleClicked, this, [this](const QModelIndex &index) {
        if (const auto config = m_model->config(index))
            open(config->id);
    });
    connect(m_list, &QListView::customContextMenuRequested, this, [this](const QPoint &at) {
        // The position is in the viewport's coordinates, as indexAt expects. A place without a
        // connection yields no config, and so no menu.
        const auto config = m_model->config(m_list->indexAt(at));
        if (!config)
            return;
        QMenu *menu = rowMenu(*config);
        // The menu is a child of the rail and would otherwise stay until the rail goes, one more
        // for each right click.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        // popup returns at once, so the size hint is what the menu's placement goes by, before it
        // has been shown.
        menu->popup(menuOrigin(menu->sizeHint(), m_list->viewport()->mapToGlobal(at), roomOf(*window())));
    });
    connect(m_model, &QAbstractItemModel::modelReset, this, &ConnectionRail::updateSearchState);
    // A connecting row's spinner turns: its row is drawn again every frame meanwhile.
    m_spinnerFrames->setInterval(Spinner::kFrameMs);
    // The timer only asks for a repaint; it neither touches the model nor lays the rows out again.
    connect(m_spinnerFrames, &QTimer::timeout, m_list->viewport(), qOverload<>(&QWidget::update));
    connect(m_model, &QAbstractItemModel::modelReset, this, &ConnectionRail::followConnecting);
    followConnecting();
    connect(&m_app, &AppModel::configsChanged, this, [this] {
        m_deleteAll->setEnabled(!m_app.configs().isEmpty());
        revealNewConnections();
    });
    // Connections present at the start count as known. Without this the first change to the list
    // would take all of them for new and could clear the user's search.
    for (const ConnectionConfig &config : m_app.configs())
        m_knownIDs.insert(config.id);
    updateSearchState();
}

// Clears the search when it would hide a connection that was just added. With A and B known, C
// added and a search that matches only A, C stays in `hidden` and the search is cleared; if the
// search matches C as well, C is taken out and the search stays.
void ConnectionRail::revealNewConnections()
{
    QSet<QUuid> ids;
    for (const ConnectionConfig &config : m_app.configs())
        ids.insert(config.id);
    QSet<QUuid> hidden = ids - m_knownIDs;
    // Updated before the early return, so a connection added while the search is empty is not
    // taken for new at a later change. Deleted ones drop out here too.
    m_knownIDs = ids;
    if (hidden.isEmpty() || m_search->text().isEmpty())
        return;
    for (const RailGroup &group : ConnectionRailModel::groups(m_app.configs(), m_search->text())) {
        for (const ConnectionConfig &config : group.items)
            hidden.remove(config.id);
    }
    // Clearing emits textChanged, which filters the model again and updates the label.
    if (!hidden.isEmpty())
        m_search->clear();
}

// Runs the repaint timer only while a row is connecting, so an idle rail is not redrawn. It is
// driven by model resets: a change of state that reached the view without a reset would neither
// start nor stop the timer.
void ConnectionRail::followConnecting()
{
    bool connecting = false;
    for (int row = 0; row < m_model->rowCount() && !connecting; ++row)
        connecting = m_model->index(row, 0).data(ConnectionRailModel::StatusRole).toInt() == SessionState::connecting;
    // A running timer is left alone, as start would begin its interval anew and delay the next
    // frame.
    if (connecting && !m_spinnerFrames->isActive())
        m_spinnerFrames->start();
    else if (!connecting)
        m_spinnerFrames->stop();
}

void ConnectionRail::updateSearchState()
{
    // Both conditions count: with no saved connections and an empty search the label stays hidden,
    // since nothing was searched for.
    m_noMatch->setVisible(m_model->isEmpty() && !m_search->text().isEmpty());
}

void ConnectionRail::open(const QUuid &id)
{
    // The selection is set before connecting, so the connection is already the selected one when
    // selectAndConnect runs.
    m_app.setSelectedConnectionID(id);
    selectAndConnect(m_app, id);
}

// Fills the footer button's menu and sets `m_deleteAll`, whose enabled state the configsChanged
// handler keeps in step from then on.
void ConnectionRail::buildAddMenu()
{
    const auto editNew = [this] { m_app.setEditingConfig(ConnectionConfig(QString(), DatabaseKind::postgres)); };
    m_addMenu->addAction(QStringLiteral("New Connection…"), this, editNew);
    m_addMenu->addAction(QStringLiteral("New Connection from Clipboard…"), this, [this, editNew] {
        // When newConnection returns false for the clipboard's text, the user gets the same blank
        // form as from the first entry instead of nothing.
        if (!m_app.newConnection(QGuiApplication::clipboard()->text()))
            editNew();
    });
    m_addMenu->addSeparator();
    m_addMenu->addAction(QStringLiteral("Import from TablePlus…"), this, [this] { m_app.setShowTablePlusImport(true); });
    m_addMenu->addSeparator();
    m_deleteAll = m_addMenu->addAction(QStringLiteral("Delete All Connections…"), this, [this] { confirmDeleteAll(); });
    m_deleteAll->setEnabled(!m_app.configs().isEmpty());
}

// Builds a new menu from the connection's state at the moment of the click; it does not follow
// later changes while open. The caller shows it and sees to its deletion. Actions capture the
// config or id by value, because the reference passed in may be gone by the time one is chosen.
QMenu *ConnectionRail::rowMenu(const ConnectionConfig &config)
{
    auto *menu = new QMenu(this);
    Session *session = m_app.session(config.id);
    // A session alone is not enough: it must be in the connected state and hold a connection,
    // otherwise the menu offers Connect and leaves out backup and restore.
    const bool connected = session && session->state().is(SessionState::connected) && session->connection();
    // The session may be destroyed while the menu is open; the guarded pointer then turns
    // Disconnect into a no-op.
    const QPointer<Session> guarded(session);
    if (connected) {
        menu->addAction(QStringLiteral("Disconnect"), this, [guarded] {
            if (guarded)
                guarded->disconnect();
        });
    } else {
        menu->addAction(QStringLiteral("Connect"), this, [this, id = config.id] { selectAndConnect(m_app, id); });
    }
    menu->addAction(QStringLiteral("Edit…"), this, [this, config] { m_app.setEditingConfig(config); });
    menu->addAction(QStringLiteral("Duplicate"), this, [this, id = config.id] { duplicate(id); });
    menu->addAction(config.favorite ? QStringLiteral("Remove from Favorites") : QStringLiteral("Add to Favorites"), this,
                    [this, id = config.id] { m_app.toggleFavorite(id); });
    menu->addAction(QStringLiteral("Copy as Connection String"), this,
                    [this, config] { copyConnectionString(config, false); });
    // An SQLite connection is a file without a database password, so the second copy entry would
    // add nothing.
    if (config.kind != DatabaseKind::sqlite) {
        QAction *withPassword = menu->addAction(QStringLiteral("Copy Connection String with Password"), this,
                                                [this, config] { copyConnectionString(config, true); });
        withPassword->setToolTip(
            QStringLiteral("Copies the saved database password to the clipboard along with the connection details"));
        // QMenu does not show its actions' tool tips unless told to.
        menu->setToolTipsVisible(true);
    }
    if (connected) {
        menu->addSeparator();
        const auto request = [this, id = config.id](bool restore) {
            // A fresh id makes every request distinct, even a second one for the same connection
            // and direction.
            m_app.setBackupRequest(BackupRequest{QUuid::createUuid(), id, restore});
        };
        menu->addAction(QStringLiteral("Back Up…"), this, [request] { request(false); });
        QAction *restore = menu->addAction(QStringLiteral("Restore…"), this, [request] { request(true); });
        // For SQLite the entry stays visible but disabled, while Back Up remains available.
        restore->setEnabled(config.kind != DatabaseKind::sqlite);
    }
    menu->addSeparator();
    menu->addAction(QStringLiteral("Delete…"), this, [this, config] { confirmDelete(config); });
    return menu;
}

// Without a password the text is on the clipboard when this returns. With one it gets there only
// after the saved password has been read, and until then the clipboard keeps its old content.
void ConnectionRail::copyConnectionString(const ConnectionConfig &config, bool withPassword)
{
    if (!withPassword) {
        putOnClipboard(config, std::nullopt);
        return;
    }
    // The keyring may wait for an unlock prompt: the password arrives later.
    [](QPointer<ConnectionRail> self, ConnectionConfig config) -> QCoro::Task<void> {
        // What the coroutine needs after the wait comes in as parameters, which are copied into
        // its frame. A capture would live in the lambda object, which is gone once this statement
        // ends.
        AppModel &app = self->m_app;
        const QPointer<AppModel> model(&app);
        auto reading = app.savedPassword(config.id);
        const std::optional<QString> password = co_await std::move(reading);
        // The rail or the AppModel may have been destroyed during the wait; in either case the
        // clipboard is left as it was.
        if (self && model)
            self->putOnClipboard(config, password);
    }(this, config);
}

void ConnectionRail::duplicate(const QUuid &connectionID)
{
    // The keyring may wait for an unlock prompt: what it could not give is told later.
    [](QPointer<ConnectionRail> self, QUuid connectionID) -> QCoro::Task<void> {
        auto copying = self->m_app.duplicate(connectionID);
        const std::optional<QString> note = co_await std::move(copying);
        // An empty result means there is nothing to report, so a complete copy shows no box.
        if (self && note)
            self->tellWithoutSecrets(*note);
    }(this, connectionID);
}

// Tells the user what duplicating could not carry over. The box opens without blocking and deletes
// itself when closed.
void ConnectionRail::tellWithoutSecrets(const QString &note)
{
    const QString title = QStringLiteral("The copy has no saved passwords");
    auto *box = new QMessageBox(QMessageBox::Warning, title, QString(), QMessageBox::Ok, this);
    setPlainTexts(*box, title, note);
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

void ConnectionRail::putOnClipboard(const ConnectionConfig &config, const std::optional<QString> &password)
{
    auto *data = new QMimeData;
    data->setText(ConnectionString::render(config, password));
    // Clipboard managers leave data marked this way out of their history.
    if (password && !password->isEmpty())
        data->setData(QStringLiteral("x-kde-passwordManagerHint"), QByteArrayLiteral("secret"));
    // The clipboard takes ownership of the data, so it must not be deleted or changed after this.
    QGuiApplication::clipboard()->setMimeData(data);
}

// Opens the question and returns at once; the deletion happens later, in the buttonClicked
// handler. The returned box deletes itself on closing, so a caller must not hold on to it past
// that.
QMessageBox *ConnectionRail::confirmDelete(const ConnectionConfig &config)
{
    const QString title = QStringLiteral("Delete connection “") + config.displayName() + QStringLiteral("”?");
    auto *box = new QMessageBox(QMessageBox::Warning, title, QString(), QMessageBox::Cancel, this);
    setPlainTexts(
        *box, title,
        QStringLiteral("Saved passwords for this connection are removed from the system keyring. Query history is kept."));
    QPushButton *remove = box->addButton(QStringLiteral("Delete"), QMessageBox::DestructiveRole);
    // Cancel is the default, so pressing Enter by reflex does not delete.
    box->setDefaultButton(QMessageBox::Cancel);
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // The handler compares with the one button that deletes, so Cancel and Escape both fall
    // through. The id is copied because `config` may not outlive this call.
    connect(box, &QMessageBox::buttonClicked, this, [this, remove, id = config.id](QAbstractButton *button) {
        if (button == remove)
            deleteConnections({id});
    });
    box->open();
    return box;
}

// Works like confirmDelete, but for the whole list. The number in the title is the count when the
// box opens, while the ids are read when the button is clicked.
QMessageBox *ConnectionRail::confirmDeleteAll()
{
    const QString title = QStringLiteral("Delete all ") + QString::number(m_app.configs().size())
        + QStringLiteral(" saved connections?");
    auto *box = new QMessageBox(QMessageBox::Warning, title, title, QMessageBox::NoButton, this);
    box->setInformativeText(QStringLiteral(
        "This removes all saved connections and their passwords from this computer and disconnects open sessions. "
        "Database data, query history and saved queries are kept. Unsaved work in open tabs will be lost. You can "
        "then import a TablePlus export with passwords included."));
    QPushButton *remove = box->addButton(QStringLiteral("Delete All Connections"), QMessageBox::DestructiveRole);
    // addButton returns the Cancel button it creates, which becomes the default in the same step.
    box->setDefaultButton(box->addButton(QMessageBox::Cancel));
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    connect(box, &QMessageBox::buttonClicked, this, [this, remove](QAbstractButton *button) {
        if (button != remove)
            return;
        // The ids are gathered into a list of their own first, since deleting changes the very
        // configs this loop walks through.
        QList<QUuid> ids;
        for (const ConnectionConfig &config : m_app.configs())
            ids.append(config.id);
        deleteConnections(ids);
    });
    box->open();
    return box;
}

// Tries every id, even after a refusal, and names the refused ones in one box at the end. For A, B
// and C with a row change running on B, A and C are deleted and the box names B.
void ConnectionRail::deleteConnections(const QList<QUuid> &ids)
{
    QStringList kept;
    for (const QUuid &id : ids) {
        // The name is looked up before the deletion, as the config can no longer be found after
        // it. An id that is not in the list gets an empty name.
        const auto config = std::find_if(m_app.configs().cbegin(), m_app.configs().cend(),
                                         [&](const ConnectionConfig &c) { return c.id == id; });
        const QString name = config != m_app.configs().cend() ? config->displayName() : QString();
        // False means the AppModel kept the connection.
        if (!m_app.deleteConnection(id))
            kept.append(name);
    }
    // When everything was deleted no box appears; the shorter list is the answer.
    if (kept.isEmpty())
        return;
    auto *box = new QMessageBox(QMessageBox::Information, QStringLiteral("Some connections were kept"), QString(),
                                QMessageBox::Ok, this);
    setPlainTexts(*box, QStringLiteral("A row change is still running on ") + kept.join(QStringLiteral(", "))
                            + QStringLiteral(". Wait for it to finish, then delete again."));
    box->setObjectName(QStringLiteral("keptConnections"));
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

} // namespace marlox
