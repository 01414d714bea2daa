#pragma once

#include "concurrency/CancelToken.h"
#include "model/DatabaseError.h"
#include "model/Schema.h"
#include "session/Observable.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <optional>

namespace marlox {

class Session;

using OptionalDatabaseError = std::optional<DatabaseError>;

// Copies every row of one table or view of a session into a table of another session
// (or of the same one), creating that table first when asked, for the transfer sheet.
// The source is read in one total order (TableRowReader), so that each row arrives
// exactly once even while others scan or change it; the target is written as one unit
// (TableRowWriter), which undoes what it can on failure or cancel. Values are converted
// where the target would refuse the source's text (TransferValues).
class TableTransfer : public QObject {
    Q_OBJECT

    MARLOX_OBSERVABLE(QString, targetSchema, setTargetSchema);
    MARLOX_OBSERVABLE(QString, targetName, setTargetName);
    MARLOX_OBSERVABLE(bool, createTable, setCreateTable);
    MARLOX_OBSERVABLE(bool, running, setRunning);
    MARLOX_OBSERVABLE(qint64, copied, setCopied);
    MARLOX_OBSERVABLE(OptionalDatabaseError, error, setError);
    MARLOX_OBSERVABLE(bool, finished, setFinished);

public:
    TableTransfer(Session &source, TableRef table, QObject *parent = nullptr);
    ~TableTransfer() override;

    Session *source() const { return m_source; }
    const TableRef &table() const { return m_table; }
    Session *target() const { return m_target; }
    // Chooses the target session (nothing: none chosen); the schema becomes its default.
    void setTarget(Session *target);
    // Whether Transfer may start: a connected target and a table name.
    bool canTransfer() const;

    // Copies the rows; the outcome stays in copied, error and finished. Never throws.
    QCoro::Task<void> run();
    // Asks the run to stop before its next page or batch.
    void cancel();
    bool cancelRequested() const;

Q_SIGNALS:
    void targetChanged();
    void targetSchemaChanged();
    void targetNameChanged();
    void createTableChanged();
    void runningChanged();
    void copiedChanged();
    void errorChanged();
    void finishedChanged();

private:
    // An outcome belongs to the inputs it was reached with.
    void clearOutcome();
    QCoro::Task<void> copy(QPointer<Session> target, TableRef targetTable, bool create);
    void watchTarget();

    QPointer<Session> m_source;
    TableRef m_table;
    QPointer<Session> m_target;
    QMetaObject::Connection m_targetState;
    QMetaObject::Connection m_targetConnection;
    QMetaObject::Connection m_targetSchemas;
    CancelToken m_cancel;
};

} // namespace marlox
