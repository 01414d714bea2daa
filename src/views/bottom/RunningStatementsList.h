#pragma once

#include <QDateTime>
#include <QList>
#include <QWidget>

class QLabel;
class QTimer;
class QVBoxLayout;

namespace marlox {

class Session;
struct RunningStatement;

// The statements this connection runs for the user right now, each with its elapsed time
// and a Cancel that stops exactly that run. The times are redrawn once a second, and
// only while something runs.
class RunningStatementsList : public QWidget {
    Q_OBJECT

public:
    explicit RunningStatementsList(Session &session, QWidget *parent = nullptr);

    // Whole minutes and seconds since `start`, the minutes never rolling into hours:
    // 75 s gives 1:15, 100 min 3 s gives 100:03.
    static QString elapsed(const QDateTime &start, const QDateTime &now);

private:
    // A statement's row: spinner, one line of its SQL, its elapsed time and its Cancel.
    static QWidget *makeRow(const RunningStatement &statement, QWidget *parent);
    void rebuild();
    void redrawTimes();

    Session &m_session;
    QVBoxLayout *m_rows;
    QLabel *m_empty;
    QTimer *m_tick;
    QList<QPair<QDateTime, QLabel *>> m_times;
};

} // namespace marlox
