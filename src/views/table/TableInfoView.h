#pragma once

#include "concurrency/CancelToken.h"
#include "model/Schema.h"

#include <QPointer>
#include <QStringList>
#include <QFrame>

#include <QCoroTask>

#include <optional>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace marlox {

class Session;
class Spinner;

// The popover a schema-tree row opens: the connection's name, the table's exact row
// count, the table's and the database's size, and what those include on the engine.
// It reads them when it opens and on Refresh; closing it cancels the read.
class TableInfoView : public QFrame {
    Q_OBJECT

public:
    TableInfoView(Session *session, TableRef table, QWidget *parent = nullptr);
    ~TableInfoView() override;

    // Shows the popover beside `anchor` (global, the row it opens from), over `area` (the
    // pane beside the row's list; the screen without one) and never past it where it fits
    // inside, so the list stays in view; and starts the first read.
    void popUp(const QRect &anchor, QWidget *area = nullptr);
    QCoro::Task<void> load();

    bool isLoading() const { return m_loading; }
    QString value(const QString &label) const;
    QStringList errors() const { return m_errors; }
    QPushButton *refreshButton() const { return m_refresh; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void place();
    void refresh();
    QLabel *addRow(const QString &label);

    QPointer<Session> m_session;
    TableRef m_table;
    QRect m_anchor; // global, of the row it opened from
    QPointer<QWidget> m_area;
    std::optional<qint64> m_rows;
    std::optional<qint64> m_tableBytes;
    std::optional<qint64> m_databaseBytes;
    bool m_loading = false;
    QStringList m_errors;
    CancelToken m_cancel = CancelToken::create();

    QWidget *m_grid;
    QLabel *m_connection;
    QLabel *m_rowsValue;
    QLabel *m_tableSize;
    QLabel *m_databaseSize;
    QLabel *m_note;
    QVBoxLayout *m_errorLines;
    Spinner *m_spinner;
    QLabel *m_reading;
    QPushButton *m_refresh;
};

} // namespace marlox
