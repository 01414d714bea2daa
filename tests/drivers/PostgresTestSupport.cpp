/*
 * Connects tests to the PostgreSQL test server and gives them schemas of their own to work in. The
 * server's settings become libpq keywords, which openPostgresSession connects with. ScratchSchema
 * and sessionsNamed each open a separate session that way, so their statements stay outside any
 * transaction of the session under test.
 */
#include "PostgresTestSupport.h"

namespace marlox::test {

QMap<QString, QString> postgresKeywords(const PostgresServer &server, const QString &sslMode)
{
    return {
        {QStringLiteral("host"), server.host},
        {QStringLiteral("port"), QString::number(server.port)},
        {QStringLiteral("user"), server.user},
        {QStringLiteral("password"), server.password},
        {QStringLiteral("dbname"), server.database},
        {QStringLiteral("sslmode"), sslMode},
        {QStringLiteral("connect_timeout"), QStringLiteral("10")},
    };
}

std::unique_ptr<PostgresSession> openPostgresSession(const PostgresServer &server)
{
    auto session = std::make_unique<PostgresSession>();
    session->connect(postgresKeywords(server));
    return session;
}

ScratchSchema::ScratchSchema(const PostgresServer &server)
    : m_session(openPostgresSession(server)), m_name(uniqueName(QStringLiteral("s")))
{
    m_session->rawRows(QStringLiteral("CREATE SCHEMA \"%1\"").arg(m_name));
}

ScratchSchema::~ScratchSchema()
{
    try {
        // CASCADE also drops what the test created in the schema. An exception leaving a
        // destructor would end the program, so a failure is swallowed.
        m_session->rawRows(QStringLiteral("DROP SCHEMA \"%1\" CASCADE").arg(m_name));
    } catch (const DatabaseError &) {
    }
}

QString ScratchSchema::qualify(QString sql) const
{
    // Each @ is replaced, even inside a string literal: @.kept becomes the quoted schema name
    // followed by .kept.
    return sql.replace(QLatin1Char('@'), QLatin1Char('"') + m_name + QLatin1Char('"'));
}

void ScratchSchema::exec(const QString &sqlWithSchema)
{
    m_session->rawRows(qualify(sqlWithSchema));
}

int sessionsNamed(const PostgresServer &server, const QString &applicationName)
{
    auto session = openPostgresSession(server);
    const auto rows = session->rawRows(
        QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE application_name = '%1'").arg(applicationName));
    return rows.value(0).value(0).value_or(QString()).toInt();
}

} // namespace marlox::test
