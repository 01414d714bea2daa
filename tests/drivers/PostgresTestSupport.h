#pragma once

#include "drivers/postgres/PostgresSession.h"
#include "support/SqlEngines.h"
#include "support/TestServices.h"

#include <QMap>
#include <QString>

#include <memory>

namespace marlox::test {

// libpq keywords for the test server's ordinary user over plain TCP or TLS.
QMap<QString, QString> postgresKeywords(const PostgresServer &server, const QString &sslMode = QStringLiteral("disable"));

// A session of the test user, opened on the test server.
std::unique_ptr<PostgresSession> openPostgresSession(const PostgresServer &server);

// A schema that exists for one test and is dropped with everything in it afterwards.
class ScratchSchema {
public:
    explicit ScratchSchema(const PostgresServer &server);
    ~ScratchSchema();
    const QString &name() const { return m_name; }
    // `sql` with every "@" replaced by the quoted schema name.
    QString qualify(QString sql) const;
    void exec(const QString &sqlWithSchema);

private:
    std::unique_ptr<PostgresSession> m_session;
    QString m_name;
};

// The number of server sessions whose application name is `applicationName`.
int sessionsNamed(const PostgresServer &server, const QString &applicationName);

} // namespace marlox::test
