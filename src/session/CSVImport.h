#pragma once

#include "concurrency/CancelToken.h"
#include "concurrency/SerialQueue.h"
#include "model/CSVTypeInference.h"
#include "model/DatabaseError.h"
#include "model/ImportRowValues.h"
#include "model/SQLDialect.h"
#include "model/Schema.h"
#include "session/Observable.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <optional>

namespace marlox {

class Session;

// One file column in the mapping of an existing-table import.
struct ColumnMap {
    qint64 id = 0; // the file column's index
    QString name;  // its header text
    QString sample; // its value in the first data row

    friend bool operator==(const ColumnMap &, const ColumnMap &) = default;
};

using ColumnMapping = QMap<qint64, QString>; // file column index → target column name

// The model of the CSV import sheet: a comma- or tab-separated file loaded into a new
// table (created from inferred kinds) or mapped into an existing one.
//
// The file is parsed off the GUI thread. The model keeps only its first records (what
// the preview, the mapping and the inference look at), the record count and, on MySQL,
// the digits of each column's numbers over the whole file (what a new decimal holds);
// the run reads the file again in batches of 500, each turned into its statements on
// the file queue while the one before runs, and writes them through a TableRowWriter,
// so the import is one unit on every engine and holds the connection while it runs.
//
// The run outlives the sheet: a sheet that closes cancels it, and the model stays until
// the run has rolled back (release()).
class CSVImport : public QObject {
    Q_OBJECT

public:
    enum class Mode { existing, newTable };
    static QString toString(Mode mode); // "Existing table", "New table"

    static constexpr qsizetype kPreviewRecords = 1001; // the header and 1000 data rows
    static constexpr qsizetype kBatchRows = 500;

    MARLOX_OBSERVABLE(Mode, mode, setMode);
    MARLOX_OBSERVABLE(std::optional<QString>, filePath, setFilePath);
    MARLOX_OBSERVABLE(bool, loading, setLoading);
    MARLOX_OBSERVABLE(bool, hasHeader, setHasHeaderValue);
    MARLOX_OBSERVABLE(bool, emptyAsNull, setEmptyAsNull);
    MARLOX_OBSERVABLE(std::optional<TableRef>, target, setTargetValue);
    MARLOX_OBSERVABLE(QList<ColumnInfo>, targetColumns, setTargetColumns);
    MARLOX_OBSERVABLE(ColumnMapping, mapping, setMapping);
    MARLOX_OBSERVABLE(QString, tableName, setTableName);
    MARLOX_OBSERVABLE(QString, schema, setSchema);
    MARLOX_OBSERVABLE(bool, addID, setAddID);
    MARLOX_OBSERVABLE(QList<InferredColumn>, inferred, setInferred);
    MARLOX_OBSERVABLE(bool, importing, setImporting);
    MARLOX_OBSERVABLE(qint64, imported, setImported);
    MARLOX_OBSERVABLE(std::optional<DatabaseError>, error, setError);
    MARLOX_OBSERVABLE(bool, finished, setFinished);
    MARLOX_OBSERVABLE(QString, finishedTable, setFinishedTable);

public:
    CSVImport(Session &session, std::optional<QString> initialFile, std::optional<TableRef> targetTable,
              QObject *parent = nullptr);
    ~CSVImport() override;

    Session *session() const { return m_session; }
    SQLDialect dialect() const;

    // The records kept of the file (header included) and how many it holds.
    const QList<QStringList> &rows() const { return m_rows; }
    qint64 recordCount() const { return m_recordCount; }
    bool hasRows() const { return m_recordCount > 0; }
    qint64 dataRowCount() const;

    // Derived values.
    QStringList header() const;
    // The target's columns a file column may go into: all but the generated ones, whose
    // values the database computes and refuses to be given.
    QList<ColumnInfo> mappableColumns() const;
    QList<ColumnMap> columnMaps() const;
    TableRef newTableRef() const;
    // Whether the schema as last loaded already holds a table or view by the new
    // table's name (in its schema), which creating it would fail on.
    bool newTableExists() const;
    QString ddlPreview() const;
    // The type a new table's column is created with when its kind is `kind`.
    QString columnType(const InferredColumn &column, InferredKind kind) const;
    bool canImport() const;

    // Sets the starting mode, target, schema and target columns, then loads the initial
    // file.
    QCoro::Task<void> appear();
    // Reads the file off the GUI thread; an unreadable file sets the error and changes
    // nothing else.
    QCoro::Task<void> load(QString path);
    void setHasHeader(bool hasHeader); // re-infers at once
    void reinfer();
    void autoMap();
    void setTarget(const std::optional<TableRef> &target);
    QCoro::Task<void> loadTargetColumns();
    // Edits of the new-table form. A kind set here is the user's pick (see ImportField).
    void setInferredColumn(qsizetype index, const InferredColumn &column);
    void mapColumn(qint64 fileColumn, const std::optional<QString> &targetColumn);

    QCoro::Task<void> run();
    // Stops a run at its next batch; it then rolls back.
    void cancel();
    bool cancelRequested() const { return m_cancel.isCancelled(); }
    // For the sheet that goes away: cancels a run and deletes the model once no run goes
    // on and no file is being read.
    void release();

Q_SIGNALS:
    void modeChanged();
    void filePathChanged();
    void loadingChanged();
    void hasHeaderChanged();
    void emptyAsNullChanged();
    void targetChanged();
    void targetColumnsChanged();
    void mappingChanged();
    void tableNameChanged();
    void schemaChanged();
    void addIDChanged();
    void inferredChanged();
    void importingChanged();
    void importedChanged();
    void errorChanged();
    void finishedChanged();
    void finishedTableChanged();
    void rowsChanged();

private:
    QList<QStringList> dataPreview() const;
    // The MySQL decimal that holds the numbers of the column in every data row of the
    // file, not only in the sample its kind comes from.
    DecimalSize decimalSize(const InferredColumn &column) const;
    // The new table's column as the import creates and fills it.
    ImportField newTableField(const InferredColumn &column) const;
    QCoro::Task<void> finishRun(TableRef table, qint64 rows, bool newTable);
    void deleteWhenReleasedAndIdle();

    QPointer<Session> m_session;
    std::optional<QString> m_initialFile;
    std::optional<TableRef> m_targetTable;
    QList<QStringList> m_rows;
    // Per file column, over every record but the first (which may be the header); only
    // where the session is MySQL's.
    QList<ColumnDigits> m_digitsAfterFirst;
    QSet<qint64> m_chosenKinds; // file columns whose kind the user picked
    qint64 m_recordCount = 0;
    CancelToken m_cancel = CancelToken::create();
    SerialQueue m_fileQueue{QStringLiteral("marlox.csv")};
    quint64 m_loadGeneration = 0;
    bool m_released = false;
};

} // namespace marlox
