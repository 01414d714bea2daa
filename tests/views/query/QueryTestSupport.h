#pragma once

#include "app/AppModel.h"
#include "session/Session.h"
#include "session/SessionTestSupport.h"
#include "session/TabModel.h"
#include "support/TestServices.h"

namespace marlox::viewtest {

// The application model on a store of its own, with connected sessions to the test
// servers or to SQLite files, as the query screens see them.
class QueryHarness : public test::AppHarness {
public:
    // A connected, selected session: to a fresh SQLite file holding what `setup` made, to
    // the test PostgreSQL, to the test MariaDB, or to the test MongoDB. Nothing (and a failure) when it cannot
    // connect.
    Session *sqlite(const QString &setup = QString());
    Session *postgres(const test::PostgresServer &server);
    Session *mariaDB(const test::MySQLServer &server);
    // A session on a database of its own on the test MongoDB-wire server.
    Session *mongo();

private:
    Session *connect(const ConnectionConfig &config, const std::optional<QString> &password);
};

} // namespace marlox::viewtest
