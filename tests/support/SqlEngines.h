#pragma once

#include "model/SQLDialect.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace marlox::test {

using TextRow = QList<std::optional<QString>>;

// What one statement gave: the engine's message on failure, else its columns and rows.
struct SqlOutcome {
    QString error; // empty on success
    QStringList columns;
    QList<TextRow> rows;
};

// A bare connection to one of the real SQL engines, straight over its client library
// (TLS verified for the servers), for proving that generated SQL does what it says.
class SqlEngine {
public:
    virtual ~SqlEngine() = default;
    virtual SQLDialect dialect() const = 0;
    virtual SqlOutcome run(const QString &sql) = 0;
};

std::unique_ptr<SqlEngine> openSqliteEngine(const QString &path);
// Nothing when the server is not configured (see TestServices.h); a failed connect is
// reported as a test failure and also gives nothing.
std::unique_ptr<SqlEngine> openPostgresEngine();
std::unique_ptr<SqlEngine> openMariaDBEngine();

// A name no parallel test uses: the prefix and a random suffix, e.g. "t_3f9a0c".
QString uniqueName(const QString &prefix);

} // namespace marlox::test
