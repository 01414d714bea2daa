/*
 * Keeps a column of rows in step with the session's running statements. Each change of that list
 * deletes the old rows and builds new ones, while a timer between changes only rewrites the time
 * labels. The two paths meet in m_times, which pairs each start time with the label that shows it.
 * rebuild() finds the button and the time label by object name, so the names set in makeRow() and
 * looked up there must agree.
 */
#include "views/bottom/RunningStatementsList.h"

#include "model/TextPreview.h"
#include "session/Session.h"
#include "views/bottom/BottomParts.h"
#include "views/shared/Fonts.h"
#include "views/shared/SheetParts.h"
#include "views/shared/Spinner.h"
#include "views/shared/SystemColors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <memory>
#include <utility>

namespace marlox {

RunningStatementsList::RunningStatementsList(Session &session, QWidget *parent)
    : QWidget(parent), m_session(session), m_rows(new QVBoxLayout(this)), m_tick(new QTimer(this))
{
    setObjectName(QStringLiteral("runningStatements"));
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(0);
    m_empty = new QLabel(tr("No running statements in this window."), this);
    m_empty->setObjectName(QStringLiteral("noRunningStatements"));
    m_empty->setFont(Fonts::caption());
    m_empty->setContentsMargins(6, 6, 6, 6);
    SheetParts::makeSecondary(*m_empty);
    m_rows->addWidget(m_empty);
    // As high as a statement's row: the first statement to start takes the line's place,
    // and what stands under the list stays put.
    const std::unique_ptr<QWidget> sample(makeRow(RunningStatement{}, this));
    // The sample is never added to the layout and is destroyed when the constructor returns; only
    // its height is kept.
    m_empty->setMinimumHeight(sample->sizeHint().height());

    m_tick->setInterval(1000);
    connect(m_tick, &QTimer::timeout, this, &RunningStatementsList::redrawTimes);
    connect(&m_session, &Session::runningChanged, this, &RunningStatementsList::rebuild);
    rebuild();
}

QString RunningStatementsList::elapsed(const QDateTime &start, const QDateTime &now)
{
    // Cut, not rounded: 59,999 ms still reads 0:59 and turns to 1:00 one millisecond later.
    const auto seconds = qint64(std::trunc(double(start.msecsTo(now)) / 1000.0));
    return QString::asprintf("%lld:%02lld", seconds / 60, seconds % 60);
}

void RunningStatementsList::rebuild()
{
    // The label's parent is its row widget, so this deletes the whole row with its spinner, SQL
    // and button. The pointers left in m_times dangle until it is cleared.
    for (const auto &time : std::as_const(m_times))
        delete time.second->parentWidget();
    m_times.clear();

    const QList<RunningStatement> &running = m_session.running();
    m_empty->setVisible(running.isEmpty());
    for (const RunningStatement &statement : running) {
        QWidget *row = makeRow(statement, this);
        // The id is captured by value, because `statement` refers to an element of the session's
        // own list.
        connect(row->findChild<QPushButton *>(QStringLiteral("cancelRun")), &QPushButton::clicked, this,
                [this, id = statement.id] { m_session.cancelRun(id); });
        m_rows->addWidget(row);
        m_times.append({statement.startedAt, row->findChild<QLabel *>(QStringLiteral("elapsed"))});
    }
    // Fills the new labels at once; otherwise they would stay blank until the next tick.
    redrawTimes();
    // A timer already running is left alone: restarting it on every change would put off the next
    // tick each time.
    if (running.isEmpty())
        m_tick->stop();
    else if (!m_tick->isActive())
        m_tick->start();
}

QWidget *RunningStatementsList::makeRow(const RunningStatement &statement, QWidget *parent)
{
    auto *row = new QWidget(parent);
    row->setObjectName(QStringLiteral("running:") + statement.id.toString(QUuid::WithoutBraces));
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(8, 3, 8, 3);
    line->addWidget(new Spinner(Spinner::Size::mini, row));
    auto *sql = new QLabel(TextPreview::oneLine(statement.sql), row);
    sql->setTextFormat(Qt::PlainText);
    sql->setObjectName(QStringLiteral("sql"));
    sql->setFont(Fonts::fixed(12));
    // The text's own width is ignored, so a long statement cannot widen the pane; the stretch
    // gives the label whatever room is left.
    sql->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    line->addWidget(sql, 1);
    auto *time = new QLabel(row);
    time->setObjectName(QStringLiteral("elapsed"));
    time->setFont(Fonts::caption());
    SheetParts::makeSecondary(*time);
    line->addWidget(time);
    auto *cancel = new QPushButton(tr("Cancel"), row);
    cancel->setObjectName(QStringLiteral("cancelRun"));
    BottomParts::makeSmall(*cancel);
    SheetParts::tintText(*cancel, SystemColors::red());
    line->addWidget(cancel);
    return row;
}

void RunningStatementsList::redrawTimes()
{
    // One reading of the clock serves all rows.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (const auto &time : std::as_const(m_times))
        time.second->setText(elapsed(time.first, now));
}

} // namespace marlox
