#pragma once

#include "concurrency/CancelToken.h"
#include "model/Exporters.h"
#include "model/QueryResult.h"
#include "session/Observable.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <optional>

namespace marlox {

class Session;
class TabModel;

// Writes one query result, or every row of a table tab that matches its filters in its
// sort order, to a file in one format: the model of the export sheet.
//
// A result whose binary values are kept only by their size is read again for their bytes
// (withWholeBinaries) before anything is written.
//
// A table is read page by page (TableRowReader) and each page written before the next
// is read. A MongoDB collection exported to a format with one header (CSV, TSV,
// Markdown) is read twice: first for the field names of every document, then for the
// values, each placed under its own field's heading. The file is written through a temporary file that replaces the destination
// only when everything was written: a failure or a cancel leaves the previous file as
// it was.
class ExportRun : public QObject {
    Q_OBJECT

    MARLOX_OBSERVABLE(bool, header, setHeader);
    MARLOX_OBSERVABLE(qint64, exportedRows, setExportedRows);
    MARLOX_OBSERVABLE(bool, running, setRunning);
    // The written file, once the export has finished.
    MARLOX_OBSERVABLE(std::optional<QString>, done, setDone);
    MARLOX_OBSERVABLE(std::optional<QString>, error, setError);

public:
    ExportRun(TabModel *tab, Exporters::Format format, std::optional<QueryResult> result, QObject *parent = nullptr);
    ~ExportRun() override;

    Exporters::Format format() const { return m_format; }
    bool exportsResult() const { return m_result.has_value(); }
    // Whether the tab's table is read (no result was given and the tab shows a table).
    bool exportsTable() const;
    // "Export " + "result", the table's name or "table" + " as " + the format.
    QString title() const;
    // The table's name (or the tab's title) and the format's extension.
    QString defaultFileName() const;
    static QString fileExtension(Exporters::Format format);

    // Writes the file; reports only through the observable fields. Does nothing while an
    // export runs.
    QCoro::Task<void> exportTo(QString path);
    // Stops a running export before its next page; the destination keeps its old content.
    void cancel();

Q_SIGNALS:
    void headerChanged();
    void exportedRowsChanged();
    void runningChanged();
    void doneChanged();
    void errorChanged();

private:
    // Throws DatabaseError for a binary value whose bytes the rows do not hold.
    QByteArray chunk(const QList<ColumnMeta> &columns, const ResultRows &rows, const BinaryCells &binary,
                     const NumberCells &numbers, bool first) const;

    QPointer<TabModel> m_tab;
    QPointer<Session> m_session;
    const Exporters::Format m_format;
    const std::optional<QueryResult> m_result;
    CancelToken m_cancel;
};

} // namespace marlox
