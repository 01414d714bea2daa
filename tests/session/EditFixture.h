#pragma once

#include "session/SessionTestSupport.h"
#include "session/TabTestSupport.h"
#include "support/SqlEngines.h"

#include <QStringList>

#include <memory>

namespace marlox::test {

// One uniquely named table on a real engine, a connected session with a table tab on it
// (page and row identifier loaded as the tab's paging would), and a second plain
// connection for looking at, or changing, the table from outside the session.
class EditFixture {
public:
    // Empty (with the test skipped or failed) when the engine's server is not there.
    // `tableOptions` follow the column list of the CREATE TABLE (e.g. "ENGINE=MyISAM").
    static std::unique_ptr<EditFixture> open(Engine engine, const QString &columns, const QString &rows,
                                             const QString &tableOptions = QString());
    ~EditFixture();

    // Reloads the tab's page ("SELECT *", ordered by the first column) and identifier.
    void loadPage();
    // The page row whose first column reads `id`.
    ResultRow row(const QString &id) const;
    ColumnMeta column(const QString &name) const;
    // Every row as the second connection reads it, ordered by the first column.
    QList<TextRow> dump() const;
    // Runs on the second connection; fails the test on an error.
    void outside(const QString &sql) const;
    // The history's entries of edit statements (DELETE, UPDATE, INSERT), oldest first.
    QList<HistoryEntry> editHistory() const;
    // The edit statements that the session's history shows as done and kept.
    QStringList keptEdits() const;

    Engine engine;
    QString name;
    TableRef table;
    AppHarness harness;
    Session *session = nullptr;
    std::unique_ptr<TabModel> tab;
    std::unique_ptr<SqlEngine> other;
    QString sqlitePath;

private:
    EditFixture() = default;
};

} // namespace marlox::test
