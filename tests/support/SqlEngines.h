#pragma once

#include "model/SQLDialect.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace marlox::test {

using TextRow = QList<std::optional<QString>>;

// A bare connection to one of the real SQL engines, straight over its client library,
// for proving that generated SQL does what it says. Statement failures throw
// DatabaseError with the engine's message.
class SqlEngine {
public:
    virtual ~SqlEngine() = default;
    virtual SQLDialect dialect() const = 0;
    virtual QString name() const = 0;
    virtual void exec(const QString &sql) = 0;
    virtual QList<TextRow> rows(const QString &sql) = 0;
};

// Nothing when the engine's test server is not configured (see TestServices.h).
std::unique_ptr<SqlEngine> openSqliteEngine(const QString &path);
std::unique_ptr<SqlEngine> openPostgresEngine();
std::unique_ptr<SqlEngine> openMariaDBEngine();

// A table name no other test uses, e.g. "t_3f9a0c1d".
QString uniqueTableName(const char *prefix = "t");

} // namespace marlox::test
