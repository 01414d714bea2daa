/*
 * Makes a MySQL session strict and later restores its mode. A set m_connection marks a mode to
 * restore; destruction restores nothing, so the caller must await leave().
 */
#include "drivers/StrictSQLMode.h"

namespace marlox {

namespace {

const QString kStrict = QStringLiteral("STRICT_ALL_TABLES");

} // namespace

QCoro::Task<StrictSQLMode> StrictSQLMode::enter(std::shared_ptr<DatabaseConnection> connection)
{
    StrictSQLMode scope;
    if (!connection || connection->kind() != DatabaseKind::mysql)
        co_return scope;
    const QList<QueryResult> read = co_await connection->execute(QStringLiteral("SELECT @@SESSION.sql_mode"));
    const QString mode = read.isEmpty() ? QString() : read.first().rows.value(0, 0).value_or(QString());
    const QStringList modes = mode.split(u',', Qt::SkipEmptyParts);
    if (modes.contains(kStrict))
        co_return scope;
    // The existing modes are kept: "ANSI_QUOTES" becomes "ANSI_QUOTES,STRICT_ALL_TABLES".
    const QString strict = connection->dialect().quoteLiteral((modes + QStringList{kStrict}).join(u','));
    co_await connection->execute(QStringLiteral("SET SESSION sql_mode = ") + strict);
    // Set only after the change succeeded, so a scope that changed nothing has nothing to undo.
    scope.m_connection = std::move(connection);
    scope.m_previous = mode;
    co_return scope;
}

QCoro::Task<void> StrictSQLMode::leave()
{
    // Cleared before the await, so a second call does nothing.
    const std::shared_ptr<DatabaseConnection> connection = std::exchange(m_connection, nullptr);
    if (!connection)
        co_return;
    try {
        const QString previous = QStringLiteral("SET SESSION sql_mode = ") + connection->dialect().quoteLiteral(m_previous);
        co_await connection->execute(previous);
    } catch (...) {
    }
}

} // namespace marlox
