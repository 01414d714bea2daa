#pragma once

#include "app/AppModel.h"
#include "store/LocalStore.h"
#include "support/ScriptedModelServer.h"

#include <QStringList>
#include <QUuid>

#include <functional>
#include <optional>

namespace marlox::screenshots {

// The store and application model one entry of the tour starts from, with helpers that
// save connections to the test servers.
struct Fixture {
    LocalStore &store;
    AppModel &app;
    // A small SQLite file in the data folder, made before any scenario runs.
    QString notesFile;
    // Arguments after the scenario's name.
    QStringList args;

    // Saves a connection with its secrets in the keyring and waits until they are there.
    QUuid add(ConnectionConfig config, std::optional<QString> password = std::nullopt,
              std::optional<QString> sshPassword = std::nullopt);
    // A connection to the PostgreSQL test server, not saved and without its password.
    ConnectionConfig postgresConfig(const QString &name, EnvironmentColor color) const;
    QUuid postgres(const QString &name, EnvironmentColor color);
    QUuid mariaDB(const QString &name, EnvironmentColor color, const QString &database);
    QUuid mongo(const QString &name, EnvironmentColor color);
    QUuid sqlite(const QString &name, const QString &file, EnvironmentColor color = EnvironmentColor::green);
    // A SQLite file of a small bookshop (authors, books with a foreign key, a view),
    // made on first use.
    QString bookshopFile();
    // The small shop schema on the test PostgreSQL (customers, their orders, a view, a
    // function and a sequence), made when missing.
    void postgresShop();
    // Every kind of connection the tour shows in the rail.
    void savedConnections();
    void select(const QUuid &id) { app.setSelectedConnectionID(id); }
    ConnectionConfig config(const QUuid &id) const;

    // Sets an environment variable of this entry's program (the tour reads them from a
    // file in the entry's home folder).
    void exportToProgram(const QString &name, const QString &value);
    // Starts a scripted model server that plays the answers of `script`, in a process of
    // its own that outlives the fixture; the program reaches it through TOVARIN_LLM_URL and
    // the tour stops it when the entry ends. Answers false when it did not come up.
    bool startModelServer(const QString &script);
};

// A scenario prepares the fixture and answers 0, or prints why it cannot and answers
// non-zero. Each screen's file registers its own with a static `Scenario`.
using Prepare = std::function<int(Fixture &)>;

struct Scenario {
    Scenario(const char *name, Prepare prepare);
};

const Prepare *findScenario(const QString &name);

// What a scripted model server answers, in turn, to the chat requests of one entry.
// Registered by name like the scenarios.
using ModelAnswers = QList<test::ScriptedModelServer::Answer>;

struct ModelScript {
    ModelScript(const char *name, ModelAnswers answers);
};

const ModelAnswers *findModelScript(const QString &name);

} // namespace marlox::screenshots
