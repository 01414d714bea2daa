#pragma once

#include "app/AppModel.h"
#include "session/Session.h"
#include "session/TabModel.h"
#include "store/LocalStore.h"
#include "support/TestServices.h"

#include <QTemporaryDir>

#include <memory>
#include <optional>

namespace marlox::viewtest {

// The application model on a store of its own, with connections to the test servers or
// to SQLite files, as the query screens see them.
class QueryHarness {
public:
    QueryHarness();
    ~QueryHarness();

    // A connected session: to a fresh SQLite file holding what `setup` made, to the test
    // PostgreSQL, or to the test MariaDB. Nothing (and a failure) when it cannot connect.
    Session *sqlite(const QString &setup = QString());
    Session *postgres(const test::PostgresServer &server);
    Session *mariaDB(const test::MySQLServer &server);

    QTemporaryDir folder;
    std::unique_ptr<LocalStore> store;
    std::unique_ptr<AppModel> app;

private:
    Session *connect(const ConnectionConfig &config, const std::optional<QString> &password);
};

} // namespace marlox::viewtest
