#pragma once

#include "session/TabTestSupport.h"

#include <QString>

#include <optional>

namespace marlox::test {

// Runs an SQL file through the engine's own command-line client against the tabs'
// database, as a user would: `sqlite3` reading it on its input, `psql -f`, and `mariadb`
// reading it on its input in its default text mode, each with `options` added (such as
// `--local-infile=1`). Gives the client's complaint when it fails; what it printed goes
// to `output` when one is given.
std::optional<QString> loadWithEnginesClient(Engine engine, const ConnectedTabs &tabs, const QString &path,
                                             const QStringList &options = {}, QByteArray *output = nullptr);

// The rows a query gives, as the engine's own client prints them: one line per row, the
// values joined by "|", NULL as NULL. A client that fails fails the test (no rows).
QStringList rowsFromEnginesClient(Engine engine, const ConnectedTabs &tabs, const QString &query);

} // namespace marlox::test
