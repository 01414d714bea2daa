/*
 * Builds a throwaway table for edit tests and hands back a tab that shows it. A second connection
 * creates and fills the table first; only then is the session connected and its page loaded,
 * because the tab needs an open connection and a table to read. Tests then edit through the
 * session and look through the second connection, so what they check does not pass through the
 * code under test. The destructor runs the other way: session first, table last.
 */
#include "session/EditFixture.h"

#include "support/RunTask.h"

namespace marlox::test {

std::unique_ptr<EditFixture> EditFixture::open(Engine engine, const QString &columns, const QString &rows,
                                               const QString &tableOptions)
{
    // The constructor is private, so std::make_unique cannot reach it. Every early return below
    // destroys this half-built fixture, which works because the destructor checks both session and
    // other for null.
    std::unique_ptr<EditFixture> fixture(new EditFixture);
    fixture->engine = engine;
    fixture->name = uniqueName(QStringLiteral("edit"));
    ConnectionConfig config;
    std::optional<QString> password;
    switch (engine) {
    case Engine::postgres: {
        const auto server = postgresServer();
        if (!server)
            return nullptr;
        config = postgresConfig(*server);
        password = server->password;
        fixture->other = openPostgresEngine();
        fixture->table = TableRef{QStringLiteral("public"), fixture->name, false};
        break;
    }
    case Engine::mariadb: {
        const auto server = mysqlServer();
        if (!server)
            return nullptr;
        config = mariaDBConfig(*server, server->database);
        password = server->password;
        fixture->other = openMariaDBEngine();
        fixture->table = TableRef{std::nullopt, fixture->name, false};
        break;
    }
    case Engine::sqlite:
        fixture->sqlitePath = makeSqliteFile(fixture->harness.folder);
        config = sqliteConfig(fixture->sqlitePath);
        fixture->other = openSqliteEngine(fixture->sqlitePath);
        fixture->table = TableRef{std::nullopt, fixture->name, false};
        break;
    }
    if (!fixture->other)
        return nullptr;

    const SQLDialect dialect = fixture->other->dialect();
    const QString quoted = dialect.quoteIdentifier(fixture->name);
    // With options "ENGINE=MyISAM" on MariaDB the statement ends in ") CHARACTER SET utf8mb4
    // ENGINE=MyISAM"; on the other engines the charset part is empty. Naming the charset keeps the
    // table independent of the server's default.
    const QString charset = engine == Engine::mariadb ? QStringLiteral(" CHARACTER SET utf8mb4") : QString();
    fixture->outside(QStringLiteral("CREATE TABLE ") + quoted + QStringLiteral(" (") + columns + u')' + charset
                     + (tableOptions.isEmpty() ? QString() : u' ' + tableOptions));
    // The rows are the text after VALUES, such as "(1, 'a'), (2, 'b')". An empty string leaves the
    // table empty, since VALUES with nothing after it would be a syntax error.
    if (!rows.isEmpty())
        fixture->outside(QStringLiteral("INSERT INTO ") + quoted + QStringLiteral(" VALUES ") + rows);

    fixture->session = fixture->harness.add(config);
    // The password goes straight to the driver; the keyring is not what these tests are about.
    fixture->session->setOpener([password](ConnectionConfig config, std::optional<QString>, std::optional<QString> ssh) {
        // The password is captured by value because the opener is stored in the session. For
        // SQLite it is still nullopt. The opener must be set before connectOrFail.
        return Session::open(std::move(config), password, std::move(ssh));
    });
    connectOrFail(fixture->session);
    TabState state;
    state.kind = TabKind::forTable(fixture->table);
    fixture->tab = std::make_unique<TabModel>(state, fixture->session);
    fixture->loadPage();
    return fixture;
}

EditFixture::~EditFixture()
{
    if (session)
        session->disconnect(); // ends whatever the session left open on the table
    // Both statements go to run() directly, not through outside(), so an error such as a ROLLBACK
    // with no open transaction does not fail the test. IF EXISTS covers a table that was never
    // created or that the test dropped itself.
    if (other) {
        other->run(QStringLiteral("ROLLBACK"));
        other->run(QStringLiteral("DROP TABLE IF EXISTS ") + other->dialect().quoteIdentifier(name));
    }
}

void EditFixture::loadPage()
{
    const std::shared_ptr<DatabaseConnection> connection = session->connection();
    // The ASSERT macros return from this function only, which is why it has to be void; the caller
    // carries on with the test already marked as failed.
    ASSERT_TRUE(connection);
    const SQLDialect dialect = connection->dialect();
    const RowIdentifier identifier = runTask(connection->rowIdentifier(table));
    // Like the tab's own page query: the row address follows the table's columns.
    QString address;
    // SELECT * leaves such address columns out, so they are asked for by name. With the key column
    // ctid the query starts "SELECT *, ctid AS "ctid" FROM". Coming after the star, the address
    // does not change what ORDER BY 1 sorts by.
    if (identifier.kind() == RowIdentifier::ctid || identifier.kind() == RowIdentifier::rowid)
        address = QStringLiteral(", ") + identifier.keyColumns().first() + QStringLiteral(" AS ")
            + dialect.quoteIdentifier(identifier.keyColumns().first());
    const QString sql = QStringLiteral("SELECT *") + address + QStringLiteral(" FROM ") + dialect.qualifiedName(table)
        + QStringLiteral(" ORDER BY 1");
    const QList<QueryResult> page = runTask(connection->execute(sql));
    ASSERT_EQ(page.size(), 1);
    tab->setResult(page.first());
    tab->setRowIdentifier(identifier);
    // The catalog's columns, by whose types the tab writes staged values.
    tab->setColumnsInfo(runTask(connection->columns(table)));
}

ResultRow EditFixture::row(const QString &id) const
{
    // Needs a page from loadPage. The first match wins if the first column holds duplicates.
    for (const ResultRow &row : tab->result()->rows) {
        if (row.values.value(0) == id)
            return row;
    }
    ADD_FAILURE() << "no page row " << id.toStdString();
    return {};
}

ColumnMeta EditFixture::column(const QString &name) const
{
    for (const ColumnMeta &column : tab->result()->columns) {
        if (column.name == name)
            return column;
    }
    ADD_FAILURE() << "no page column " << name.toStdString();
    return {};
}

QList<TextRow> EditFixture::dump() const
{
    // Uses the bare name, as the CREATE TABLE did on this same connection, so both mean the same
    // table. On a transactional table, edits the session has not committed do not show here.
    const SqlOutcome outcome = other->run(QStringLiteral("SELECT * FROM ") + other->dialect().quoteIdentifier(name)
                                          + QStringLiteral(" ORDER BY 1"));
    EXPECT_EQ(outcome.error, QString());
    return outcome.rows;
}

void EditFixture::outside(const QString &sql) const
{
    const SqlOutcome outcome = other->run(sql);
    EXPECT_EQ(outcome.error, QString()) << sql.toStdString();
}

QList<HistoryEntry> EditFixture::editHistory() const
{
    QList<HistoryEntry> edits;
    for (const HistoryEntry &entry : harness.history(*session)) {
        // The match is on the exact start of the text: "UPDATE t" counts, while "update t" or a
        // leading space does not.
        if (entry.sql.startsWith(QStringLiteral("DELETE")) || entry.sql.startsWith(QStringLiteral("UPDATE"))
            || entry.sql.startsWith(QStringLiteral("INSERT")))
            edits.append(entry);
    }
    return edits;
}

QStringList EditFixture::keptEdits() const
{
    QStringList kept;
    for (const HistoryEntry &entry : editHistory()) {
        if (entry.ok)
            kept.append(entry.sql);
    }
    return kept;
}

} // namespace marlox::test
