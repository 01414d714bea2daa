#pragma once

#include "app/AppModel.h"
#include "session/Session.h"
#include "session/TabModel.h"
#include "store/LocalStore.h"
#include "support/EventWait.h"
#include "support/TestServices.h"

#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <exception>
#include <memory>
#include <type_traits>
#include <variant>
#include <optional>

namespace marlox::test {

// A local store in a folder of its own and the application model on it, as the program
// builds them at start-up.
class AppHarness {
public:
    AppHarness();
    ~AppHarness();

    // Saves the record (with its password in the keyring when one is given) and answers
    // its session.
    Session *add(const ConnectionConfig &config, const std::optional<QString> &password = std::nullopt);
    // The session's history rows, oldest first.
    QList<HistoryEntry> history(const Session &session) const;

    QTemporaryDir folder;
    std::unique_ptr<LocalStore> store;
    std::unique_ptr<AppModel> app;
};

// A SQLite file made for one test, with whatever `setup` creates in it.
QString makeSqliteFile(const QTemporaryDir &folder, const QString &setup = QString());
ConnectionConfig sqliteConfig(const QString &path);
ConnectionConfig postgresConfig(const PostgresServer &server);
ConnectionConfig mariaDBConfig(const MySQLServer &server, const QString &database);
// The MongoDB test server's record, from its connection string; nothing when the server is
// not configured.
std::optional<ConnectionConfig> mongoConfig();

// SQL that inserts rows 1 to `count` into `table`; `values` lists a row's values, with g
// standing for its number.
QString numberedRows(const QString &table, qint64 count, const QString &values);

// A query tab of the session.
std::unique_ptr<TabModel> queryTab(Session *session);

// The texts of the session's log, oldest first.
QStringList logTexts(const Session &session);

// Connects and fails the test unless the session ends connected.
void connectOrFail(Session *session);

// A session to the PostgreSQL test server through the test sshd, signed in with its key
// and trusting its host key, connected (a failure of the test when it does not connect).
Session *connectedThroughTunnel(AppHarness &harness, const PostgresServer &pg, const SSHServer &ssh);

// A task left running while the test goes on.
template <typename T>
class Started {
public:
    explicit Started(QCoro::Task<T> task) : m_outcome(std::make_shared<Outcome>())
    {
        m_collector = collect(std::move(task), m_outcome);
    }

    bool done() const { return m_outcome->done; }
    // The task's value; rethrows what it threw. Only once done.
    T result() const
    {
        if (m_outcome->error)
            std::rethrow_exception(m_outcome->error);
        if constexpr (!std::is_void_v<T>)
            return *m_outcome->value;
    }

private:
    struct Value {
        std::optional<T> value;
    };
    struct Outcome : std::conditional_t<std::is_void_v<T>, std::monostate, Value> {
        bool done = false;
        std::exception_ptr error;
    };

    static QCoro::Task<void> collect(QCoro::Task<T> task, std::shared_ptr<Outcome> outcome)
    {
        try {
            if constexpr (std::is_void_v<T>)
                co_await task;
            else
                outcome->value.emplace(co_await task);
        } catch (...) {
            outcome->error = std::current_exception();
        }
        outcome->done = true;
    }

    std::shared_ptr<Outcome> m_outcome;
    QCoro::Task<void> m_collector;
};

} // namespace marlox::test
