#include "views/bottom/ActivityView.h"

#include "session/Session.h"
#include "views/bottom/BottomParts.h"
#include "views/bottom/RowTableSetup.h"
#include "views/bottom/RunningStatementsList.h"
#include "views/bottom/ServerSessionsModel.h"
#include "views/shared/Divider.h"
#include "views/shared/ElidedLabel.h"
#include "views/shared/Fonts.h"
#include "views/shared/Icons.h"
#include "views/shared/Spinner.h"
#include "views/shared/SheetParts.h"
#include "views/shared/SystemColors.h"
#include "views/shared/FittedScroll.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <QCoroTimer>

#include <chrono>
#include <memory>
#include <numeric>

namespace marlox {

namespace {

constexpr int kLeastQueryLetters = 16;

bool isLive(const Session &session)
{
    return session.state().is(SessionState::connected) && session.connection();
}

// A pause that ends early when `view` goes, so nothing waiting on the view outlives it
// by more than a turn of the event loop.
QCoro::Task<void> pauseUntilGone(QPointer<ActivityView> view, std::chrono::milliseconds time)
{
    QTimer pause;
    pause.setSingleShot(true);
    pause.start(time);
    if (view)
        QObject::connect(view, &QObject::destroyed, &pause, [&pause] { pause.start(0); });
    co_await qCoro(pause).waitForTimeout();
}

// A server row's Cancel and Terminate, side by side in the cell they are given.
QWidget *rowButtons(QWidget *parent)
{
    auto *cell = new QWidget(parent);
    auto *buttons = new QHBoxLayout(cell);
    buttons->setContentsMargins(4, 2, 4, 2); // the next row's buttons stand apart
    auto *cancel = new QPushButton(ActivityView::tr("Cancel"), cell);
    cancel->setObjectName(QStringLiteral("cancelServerQuery"));
    cancel->setToolTip(ActivityView::tr("Cancel the running statement"));
    BottomParts::makeSmall(*cancel);
    auto *terminate = new QPushButton(ActivityView::tr("Terminate"), cell);
    terminate->setObjectName(QStringLiteral("terminateServerSession"));
    terminate->setToolTip(ActivityView::tr("Terminate the session"));
    BottomParts::makeSmall(*terminate);
    SheetParts::tintText(*terminate, SystemColors::red());
    buttons->addWidget(cancel);
    buttons->addWidget(terminate);
    return cell;
}

} // namespace

ActivityView::ActivityView(Session &session, QWidget *parent) : QWidget(parent), m_session(session)
{
    setObjectName(QStringLiteral("activityView"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // A short pane scrolls its rows rather than squeezing them: a row's Cancel and the
    // header's buttons keep the height their words need, however many statements run.
    // It asks the pane for the room its contents need at least, as the other modes' lists
    // do, so the pane opens without a scroll bar; it scrolls only when more statements
    // start than it was opened for.
    auto *content = new QWidget(this);
    m_content = content;
    auto *scroll = new FittedScroll(content, Qt::Vertical | Qt::Horizontal, this, FittedScroll::Height::atLeastContentsLeast);
    scroll->setObjectName(QStringLiteral("activityScroll"));
    outer->addWidget(scroll);
    auto *stack = new QVBoxLayout(content);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    stack->addWidget(new RunningStatementsList(session, content));

    if (session.config().kind == DatabaseKind::sqlite) {
        stack->addStretch(1);
        return;
    }

    auto *divider = new Divider(this);
    stack->addWidget(divider);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(8, 3, 8, 3);
    auto *title = new QLabel(tr("Server sessions"), this);
    title->setObjectName(QStringLiteral("serverSessionsTitle"));
    QFont semibold = Fonts::caption();
    semibold.setWeight(QFont::DemiBold);
    title->setFont(semibold);
    SheetParts::makeSecondary(*title);
    header->addWidget(title);
    // Beside the title, where the pane's few rows leave the list in view.
    m_waitingLine = new QWidget(this);
    auto *waiting = new QHBoxLayout(m_waitingLine);
    waiting->setContentsMargins(8, 0, 0, 0);
    waiting->addWidget(new Spinner(Spinner::Size::mini, m_waitingLine));
    m_waiting = new ElidedLabel(Qt::ElideRight, m_waitingLine);
    m_waiting->setObjectName(QStringLiteral("serverSessionsWaiting"));
    m_waiting->setFont(Fonts::caption());
    SheetParts::makeSecondary(*m_waiting);
    // Narrow, it gives up the list's time and then wraps: it always says what it waits for.
    m_waiting->setMaximumLines(2);
    m_waiting->setShorterTexts({tr("Waiting for the running statement"), tr("Waiting for the statement")});
    waiting->addWidget(m_waiting, 1);
    m_waitingLine->hide();
    header->addWidget(m_waitingLine);
    header->addStretch(1);
    m_autoRefresh = new QCheckBox(tr("Auto-refresh"), this);
    m_autoRefresh->setObjectName(QStringLiteral("autoRefresh"));
    BottomParts::makeSmall(*m_autoRefresh);
    header->addWidget(m_autoRefresh);
    m_refresh = new QPushButton(tr("Refresh"), this);
    m_refresh->setObjectName(QStringLiteral("refreshServerSessions"));
    BottomParts::makeSmall(*m_refresh);
    header->addWidget(m_refresh);
    stack->addLayout(header);

    m_serverError = new QLabel(this);
    m_serverError->setTextFormat(Qt::PlainText);
    m_serverError->setObjectName(QStringLiteral("serverError"));
    m_serverError->setFont(Fonts::caption());
    m_serverError->setWordWrap(true);
    m_serverError->setContentsMargins(6, 6, 6, 6);
    m_serverError->setTextInteractionFlags(Qt::TextSelectableByMouse);
    SheetParts::tintText(*m_serverError, SystemColors::red());
    m_serverError->hide();
    stack->addWidget(m_serverError);

    m_model = new ServerSessionsModel(this);
    m_table = RowTableSetup::make(m_model, QStringLiteral("serverSessions"), this);
    setFocusProxy(m_table);
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setContextMenuPolicy(Qt::NoContextMenu);
    // The query is what a user reads before stopping a session: it takes what the other
    // columns leave (see placeColumns).
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->horizontalHeader()->setSectionResizeMode(ServerSessionsModel::query, QHeaderView::Stretch);
    // The rows are as high, and the buttons' column as wide, as a row's buttons need at
    // the desktop's font, from the start: the pane opens tall enough for whole rows.
    const std::unique_ptr<QWidget> sample(rowButtons(m_table));
    m_table->verticalHeader()->setDefaultSectionSize(
        std::max(m_table->verticalHeader()->defaultSectionSize(), sample->sizeHint().height()));
    m_table->setColumnWidth(ServerSessionsModel::actions, std::max(sample->sizeHint().width(), Fonts::pixels(150)));
    fitListToWholeRows();
    // Its room is kept before the first list arrives, so the pane opens tall enough for it.
    QSizePolicy keepsRoom = m_table->sizePolicy();
    keepsRoom.setRetainSizeWhenHidden(true);
    m_table->setSizePolicy(keepsRoom);
    m_table->hide();
    stack->addWidget(m_table, 1);
    stack->addStretch(0);

    m_table->viewport()->installEventFilter(this);
    content->installEventFilter(this);
    connect(m_model, &QAbstractItemModel::modelReset, this, &ActivityView::placeRowButtons);
    connect(&session, &Session::runningChanged, this, &ActivityView::showWaiting);
    connect(m_autoRefresh, &QCheckBox::toggled, this, &ActivityView::restartRefreshLoop);
    connect(m_refresh, &QPushButton::clicked, this, [this] { [[maybe_unused]] auto loading = refresh(this); });
}

void ActivityView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_autoRefresh && !m_loop)
        restartRefreshLoop();
}

ActivityView::~ActivityView()
{
    m_loop.cancel();
}

QMessageBox *ActivityView::terminateDialog() const
{
    return m_confirm.data();
}

void ActivityView::restartRefreshLoop()
{
    if (m_loop)
        m_loop.cancel();
    m_loop = CancelToken::create();
    [[maybe_unused]] auto loop = refreshLoop(this, m_loop);
}

QCoro::Task<void> ActivityView::refreshLoop(QPointer<ActivityView> view, CancelToken stop)
{
    const auto wanted = [&] { return view && !stop.isCancelled() && view->m_autoRefresh->isChecked(); };
    co_await refresh(view);
    while (wanted()) {
        // Counted from the end of the previous load, so a slow server is never asked twice.
        // A view that goes away ends its loop at once, not at the next tick.
        QTimer pause;
        pause.setSingleShot(true);
        pause.start(std::chrono::seconds(kAutoRefreshSeconds));
        const CancelToken::HandlerId woken = stop.addHandler([&pause] { pause.start(0); });
        co_await qCoro(pause).waitForTimeout();
        stop.removeHandler(woken);
        if (!wanted())
            co_return;
        co_await refresh(view);
    }
}

QCoro::Task<void> ActivityView::refresh(QPointer<ActivityView> view)
{
    if (!view || !isLive(view->m_session))
        co_return;
    const QPointer<Session> session(&view->m_session);
    const std::shared_ptr<DatabaseConnection> connection = session->connection();
    const ConnectionUse use(view);
    try {
        const std::optional<QueryResult> result = co_await connection->activity();
        if (view) {
            view->showServer(result);
            view->showServerError(std::nullopt);
        }
    } catch (const DatabaseError &error) {
        if (session)
            session->handleConnectionFailure(error, connection.get());
        if (view)
            view->showServerError(error.message);
    } catch (const std::exception &error) {
        if (view)
            view->showServerError(QString::fromUtf8(error.what()));
    }
}

QCoro::Task<void> ActivityView::stopServerSession(QPointer<ActivityView> view, QPointer<Session> session, QString pid,
                                                  bool terminate)
{
    if (!session)
        co_return;
    const auto how = terminate ? Session::ServerSessionStop::terminate : Session::ServerSessionStop::cancelQuery;
    const std::optional<QString> stateBefore = view ? view->m_model->stateAt(view->m_model->rowOf(pid)) : std::nullopt;
    {
        const ConnectionUse use(view);
        if (!co_await session->stopServerSession(pid, how))
            co_return;
    }
    for (int look = 0; look < kFollowLooks; ++look) {
        if (look > 0)
            co_await pauseUntilGone(view, std::chrono::milliseconds(200));
        if (!view)
            co_return;
        co_await refresh(view);
        if (!view)
            co_return;
        const int row = view->m_model->rowOf(pid);
        if (row < 0 || (!terminate && view->m_model->stateAt(row) != stateBefore))
            co_return;
    }
}

ActivityView::ConnectionUse::ConnectionUse(ActivityView *view) : m_view(view)
{
    if (!view)
        return;
    ++view->m_connectionUses;
    for (const RunningStatement &statement : view->m_session.running())
        view->m_waitingBehind.insert(statement.id);
    view->showWaiting();
}

ActivityView::ConnectionUse::~ConnectionUse()
{
    if (!m_view)
        return;
    // The connection takes its work in order: when the last use ends, nothing it
    // waited behind is left.
    if (--m_view->m_connectionUses == 0)
        m_view->m_waitingBehind.clear();
    m_view->showWaiting();
}

void ActivityView::showWaiting()
{
    if (!m_waitingLine)
        return;
    QSet<QUuid> running;
    for (const RunningStatement &statement : m_session.running())
        running.insert(statement.id);
    m_waitingBehind.intersect(running);
    const bool waiting = !m_waitingBehind.isEmpty();
    m_waiting->setFullText(m_table->isVisibleTo(this)
                               ? tr("Waiting for the running statement · list as of %1")
                                     .arg(m_readAt.toLocalTime().toString(QStringLiteral("HH:mm:ss")))
                               : tr("Waiting for the running statement"));
    m_waitingLine->setVisible(waiting);
    m_model->setCurrent(!waiting);
}

void ActivityView::showServer(const std::optional<QueryResult> &result)
{
    // A row's button goes with the list it stands in. One that has the keyboard, or gets
    // it back when the window is active again (a Terminate confirmed in its dialog),
    // hands it to the list first: the window would give it to its first field.
    if (QWidget *focus = window()->focusWidget(); focus && focus != m_table && m_table->isAncestorOf(focus))
        m_table->setFocus(Qt::OtherFocusReason);
    m_model->setResult(result.value_or(QueryResult()));
    m_table->setVisible(result.has_value());
    m_readAt = QDateTime::currentDateTimeUtc();
}

void ActivityView::showServerError(const std::optional<QString> &message)
{
    m_serverError->setText(message.value_or(QString()));
    m_serverError->setVisible(message.has_value());
}

void ActivityView::placeRowButtons()
{
    for (int row = 0; row < m_model->rowCount(); ++row) {
        QWidget *cell = rowButtons(m_table);
        m_table->setIndexWidget(m_model->index(row, ServerSessionsModel::actions), cell);
        const std::optional<QString> pid = m_model->pidAt(row);
        connect(cell->findChild<QPushButton *>(QStringLiteral("cancelServerQuery")), &QPushButton::clicked, this,
                [this, pid] {
                    [[maybe_unused]] auto cancelling = stopServerSession(this, &m_session, pid.value_or(QString()), false);
                });
        connect(cell->findChild<QPushButton *>(QStringLiteral("terminateServerSession")), &QPushButton::clicked, this,
                [this, pid] {
                    if (pid)
                        askToTerminate(*pid);
                });
    }
    placeColumns();
}

int ActivityView::contentWidth(int column) const
{
    const QAbstractItemView *rows = m_table; // public there, protected in the table
    return std::max(m_table->horizontalHeader()->sectionSizeHint(column), rows->sizeHintForColumn(column));
}

void ActivityView::placeColumns()
{
    QHeaderView *header = m_table->horizontalHeader();
    // An empty list has no buttons, and no untitled column for them.
    const bool listed = m_model->rowCount() > 0;
    m_table->setColumnHidden(ServerSessionsModel::actions, !listed);
    // The query, what a user reads before stopping a session, keeps a few words: the
    // columns beside it give way, down to their titles (their texts whole on hover), then
    // whole, the least needed first. The PID, which a termination names, stays.
    const int queryLetters = QFontMetrics(Fonts::fixed(12)).averageCharWidth() * kLeastQueryLetters;
    const int query = listed ? std::min(contentWidth(ServerSessionsModel::query), queryLetters) : queryLetters;
    const int room = m_table->viewport()->width() - query
        - (listed ? header->sectionSize(ServerSessionsModel::actions) : 0);
    const QList<int> all{ServerSessionsModel::pid,   ServerSessionsModel::user,     ServerSessionsModel::app,
                         ServerSessionsModel::state, ServerSessionsModel::duration, ServerSessionsModel::wait};
    // Measured shown: a hidden column has no width to ask for.
    for (const int column : all)
        m_table->setColumnHidden(column, false);
    QList<int> beside = all;
    const auto leastOf = [header](const QList<int> &columns) {
        QList<int> least;
        for (const int column : columns)
            least.append(header->sectionSizeHint(column));
        return least;
    };
    const auto total = [](const QList<int> &widths) { return std::accumulate(widths.cbegin(), widths.cend(), 0); };
    QList<int> givingUp{ServerSessionsModel::wait, ServerSessionsModel::app, ServerSessionsModel::user,
                        ServerSessionsModel::duration, ServerSessionsModel::state};
    while (total(leastOf(beside)) > room && !givingUp.isEmpty())
        beside.removeOne(givingUp.takeFirst());
    // Where even the PID's title leaves the row too wide, every column shows, and the row
    // scrolls sideways with its buttons first: at its end they were out of view.
    const bool fits = total(leastOf(beside)) <= room;
    if (!fits)
        beside = all;
    QList<int> wanted;
    for (const int column : std::as_const(beside))
        wanted.append(contentWidth(column));
    const QList<int> widths = RowTableSetup::givingWay(wanted, leastOf(beside), room);
    for (int column = 0; column < ServerSessionsModel::query; ++column) {
        const qsizetype at = beside.indexOf(column);
        m_table->setColumnHidden(column, at < 0);
        if (at >= 0)
            m_table->setColumnWidth(column, widths[at]);
    }
    const int wantedPlace = fits ? header->count() - 1 : 0;
    const int at = header->visualIndex(ServerSessionsModel::actions);
    if (at != wantedPlace)
        header->moveSection(at, wantedPlace);
    fitListToWholeRows();
}

bool ActivityView::eventFilter(QObject *watched, QEvent *event)
{
    if (m_table && watched == m_table->viewport() && event->type() == QEvent::Resize)
        placeColumns();
    if (m_table && watched == m_content && event->type() == QEvent::Resize)
        fitListToWholeRows();
    return QWidget::eventFilter(watched, event);
}

void ActivityView::fitListToWholeRows()
{
    const int row = m_table->verticalHeader()->defaultSectionSize();
    const QScrollBar *sideways = m_table->horizontalScrollBar();
    const int frame = m_table->horizontalHeader()->sizeHint().height() + 2 * m_table->frameWidth()
        + (sideways->maximum() > 0 ? sideways->sizeHint().height() : 0);
    const int rows = std::max(RowTableSetup::kLeastRows, (m_content->height() - m_table->y() - frame) / row);
    m_table->setMinimumHeight(frame + RowTableSetup::kLeastRows * row);
    m_table->setMaximumHeight(frame + rows * row);
}

void ActivityView::askToTerminate(const QString &pid)
{
    if (m_confirm)
        return;
    m_confirm = new QMessageBox(QMessageBox::Warning, tr("Terminate session %1?").arg(pid),
                                tr("Terminate session %1?").arg(pid), QMessageBox::Cancel, this);
    m_confirm->setObjectName(QStringLiteral("terminateDialog"));
    // The program's own warning mark: the theme's is a pale orange bubble.
    const int side = m_confirm->style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, m_confirm);
    m_confirm->setIconPixmap(Icons::coloured(QStringLiteral("exclamationmark.triangle.fill"),
                                             SystemColors::seenOn(SystemColors::orange(),
                                                                  m_confirm->palette().color(QPalette::Window)))
                                 .pixmap(side, side));
    m_confirm->setInformativeText(tr("This disconnects that client and rolls back its open transaction."));
    SheetParts::fitToTitle(*m_confirm);
    m_confirm->setWindowModality(Qt::WindowModal);
    m_confirm->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton *terminate = m_confirm->addButton(tr("Terminate"), QMessageBox::DestructiveRole);
    terminate->setObjectName(QStringLiteral("confirmTerminate"));
    SheetParts::tintText(*terminate, SystemColors::red());
    m_confirm->setDefaultButton(QMessageBox::Cancel);
    m_confirm->setEscapeButton(QMessageBox::Cancel);
    connect(terminate, &QPushButton::clicked, this, [this, pid] {
        [[maybe_unused]] auto terminating = stopServerSession(this, &m_session, pid, true);
    });
    m_confirm->open();
}

} // namespace marlox
