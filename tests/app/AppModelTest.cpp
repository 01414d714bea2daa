#include "app/AppModel.h"
#include "drivers/sqlite/SQLiteDB.h"
#include "model/UuidText.h"
#include "platform/Keychain.h"
#include "session/Session.h"
#include "store/LocalStore.h"
#include "support/EventLoopWatchdog.h"
#include "support/HeldKeyring.h"
#include "support/RunTask.h"
#include "support/TestServices.h"
#include "support/WithoutKeyring.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace marlox;
using namespace marlox::test;

namespace {

// A local store of its own; the model is made on demand, so that a test can prepare
// the store as an earlier run of the program left it.
struct ModelHarness {
    ModelHarness() : store(folder.filePath(QStringLiteral("marlox.sqlite"))) {}
    ~ModelHarness()
    {
        if (model) {
            for (Session *session : model->sessions())
                session->disconnect();
        }
        if (secretServiceAvailable()) {
            Keychain::queue().runAndWait([ids = made] {
                for (const QUuid &id : ids)
                    Keychain::deleteAll(id);
            });
        }
    }

    AppModel &start()
    {
        model = std::make_unique<AppModel>(store);
        return *model;
    }
    ConnectionConfig sqlite(const QString &name = QStringLiteral("file"))
    {
        ConnectionConfig config(name, DatabaseKind::sqlite);
        config.filePath = folder.filePath(QUuid::createUuid().toString(QUuid::Id128) + QStringLiteral(".sqlite"));
        SQLiteDB(config.filePath, false, true);
        made.append(config.id);
        return config;
    }
    // A SQLite record saved through the started model, without secrets.
    ConnectionConfig savedSqlite()
    {
        const ConnectionConfig config = sqlite();
        model->save(config, std::nullopt, std::nullopt);
        return config;
    }
    // Read on the keyring queue, behind the writes the model has queued there.
    std::optional<QString> secret(const QUuid &id, ConnectionSecret which) const
    {
        std::optional<QString> value;
        Keychain::queue().runAndWait([&] { value = Keychain::get(keychainAccount(id, which)); });
        return value;
    }

    QTemporaryDir folder;
    LocalStore store;
    std::unique_ptr<AppModel> model;
    QList<QUuid> made;
};

const QString kDefaults =
    QStringLiteral(R"({"aiEnabled":true,"autocomplete":true,"editorFontSize":13,"pageSize":10,"warnDestructive":true})");

} // namespace

TEST(AppModel, FirstStartOnAnEmptyStoreWritesTheDefaults)
{
    ModelHarness harness;
    AppModel &model = harness.start();
    EXPECT_TRUE(model.configs().isEmpty());
    EXPECT_EQ(model.settings(), AppSettings());
    EXPECT_FALSE(model.selectedConnectionID());
    EXPECT_TRUE(model.showBottom());
    EXPECT_FALSE(model.showInspector());
    EXPECT_TRUE(model.showRowNumbers());
    EXPECT_EQ(model.historyVersion(), 0);

    EXPECT_EQ(AppSettings::fromJson(harness.store.setting(QStringLiteral("settings"))->toUtf8()), AppSettings());
    EXPECT_EQ(harness.store.setting(QStringLiteral("tenRowDefault")), QStringLiteral("1"));
    EXPECT_EQ(harness.store.setting(QStringLiteral("showRowNumbers")), QStringLiteral("1"));
    EXPECT_EQ(harness.store.setting(QStringLiteral("selectedConnection")), std::nullopt);
}

TEST(AppModel, StoredSettingsAreReadStrictlyAndTheOldPageSizeChangesOnce)
{
    struct Case {
        const char *name;
        QString stored;
        bool tenRowDefaultKnown;
        qint64 pageSize;
    };
    const QString withPageSize500 = QString(kDefaults).replace(QStringLiteral("\"pageSize\":10"), QStringLiteral("\"pageSize\":500"));
    const QString partial = QStringLiteral(R"({"pageSize":25,"editorFontSize":13,"autocomplete":true,"aiEnabled":true})");
    const Case cases[] = {
        {"a key missing gives all defaults", partial, true, 10},
        {"500 becomes 10 once", withPageSize500, false, 10},
        {"500 stays after the change was made", withPageSize500, true, 500},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ModelHarness harness;
        harness.store.setSetting(QStringLiteral("settings"), c.stored);
        if (c.tenRowDefaultKnown)
            harness.store.setSetting(QStringLiteral("tenRowDefault"), QStringLiteral("1"));
        AppModel &model = harness.start();
        EXPECT_EQ(model.settings().pageSize, c.pageSize);
        EXPECT_EQ(harness.store.setting(QStringLiteral("tenRowDefault")), QStringLiteral("1"));
    }
}

TEST(AppModel, PanelFlagsReadOnlyTheirOwnWords)
{
    struct Case {
        std::optional<QString> bottom;
        std::optional<QString> inspector;
        std::optional<QString> rowNumbers;
        bool showBottom;
        bool showInspector;
        bool showRowNumbers;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, std::nullopt, true, false, true},
        {QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("0"), false, true, false},
        {QStringLiteral("false"), QStringLiteral("true"), QStringLiteral("no"), true, false, true},
    };
    for (const Case &c : cases) {
        ModelHarness harness;
        harness.store.setSetting(QStringLiteral("showBottom"), c.bottom);
        harness.store.setSetting(QStringLiteral("showInspector"), c.inspector);
        harness.store.setSetting(QStringLiteral("showRowNumbers"), c.rowNumbers);
        AppModel &model = harness.start();
        EXPECT_EQ(model.showBottom(), c.showBottom);
        EXPECT_EQ(model.showInspector(), c.showInspector);
        EXPECT_EQ(model.showRowNumbers(), c.showRowNumbers);
        EXPECT_EQ(harness.store.setting(QStringLiteral("showRowNumbers")), c.showRowNumbers ? QStringLiteral("1") : QStringLiteral("0"));
    }
}

TEST(AppModel, TheSelectionIsReadBackAndAnUnreadableOneIsRemoved)
{
    ModelHarness harness;
    harness.store.setSetting(QStringLiteral("selectedConnection"), QStringLiteral("{not-a-uuid}"));
    EXPECT_FALSE(harness.start().selectedConnectionID());
    EXPECT_EQ(harness.store.setting(QStringLiteral("selectedConnection")), std::nullopt);

    const QUuid id = QUuid::createUuid();
    harness.model->setSelectedConnectionID(id);
    EXPECT_EQ(harness.store.setting(QStringLiteral("selectedConnection")), uuidText(id));
    EXPECT_EQ(harness.start().selectedConnectionID(), id);
}

TEST(AppModel, EqualAssignmentsNotifyNobodyButPersistingPropertiesStillWrite)
{
    ModelHarness harness;
    AppModel &model = harness.start();
    QSignalSpy settingsChanges(&model, &AppModel::settingsChanged);
    QSignalSpy bottomChanges(&model, &AppModel::showBottomChanged);

    harness.store.setSetting(QStringLiteral("settings"), QStringLiteral("stale"));
    model.setSettings(model.settings());
    model.setShowBottom(true);
    EXPECT_EQ(settingsChanges.count(), 0);
    EXPECT_EQ(bottomChanges.count(), 0);
    EXPECT_EQ(AppSettings::fromJson(harness.store.setting(QStringLiteral("settings"))->toUtf8()), AppSettings());

    AppSettings larger = model.settings();
    larger.editorFontSize = 16;
    model.setSettings(larger);
    EXPECT_EQ(settingsChanges.count(), 1);
    EXPECT_EQ(harness.start().settings(), larger);
}

TEST(AppModel, SavingReplacesOrAppendsAndResetsAFailedSession)
{
    ModelHarness harness;
    AppModel &model = harness.start();
    ConnectionConfig first = harness.sqlite(QStringLiteral("first"));
    const ConnectionConfig second = harness.sqlite(QStringLiteral("second"));
    model.save(first, std::nullopt, std::nullopt);
    model.save(second, std::nullopt, std::nullopt);
    first.name = QStringLiteral("renamed");
    model.save(first, std::nullopt, std::nullopt);
    ASSERT_EQ(model.configs().size(), 2);
    EXPECT_EQ(model.configs()[0].name, QStringLiteral("renamed"));
    EXPECT_EQ(harness.store.loadConnections(), model.configs());

    Session *session = model.session(first.id);
    ASSERT_TRUE(session);
    EXPECT_EQ(model.session(QUuid::createUuid()), nullptr);
    session->setState(SessionState::failedWith(QStringLiteral("refused")));
    const QUuid generation = session->connectionGeneration();

    model.save(first, std::nullopt, std::nullopt); // unchanged, no secrets
    EXPECT_TRUE(session->state().is(SessionState::failed));
    EXPECT_EQ(session->connectionGeneration(), generation);

    first.readOnly = true;
    model.save(first, std::nullopt, std::nullopt);
    EXPECT_EQ(session->config(), first);
    EXPECT_TRUE(session->state().is(SessionState::disconnected));
    EXPECT_NE(session->connectionGeneration(), generation);

    // A connected session keeps its connection through an edit.
    runTask(session->connect());
    ASSERT_TRUE(session->state().is(SessionState::connected));
    first.name = QStringLiteral("again");
    model.save(first, std::nullopt, std::nullopt);
    EXPECT_TRUE(session->state().is(SessionState::connected));
    EXPECT_TRUE(session->connection());
}

TEST(AppModel, SecretsFollowTheSavedRecord)
{
    MARLOX_REQUIRE_SERVICE(secretServiceAvailable(), "MARLOX_TEST_SECRETS");
    ModelHarness harness;
    AppModel &model = harness.start();
    ConnectionConfig config = harness.sqlite(QStringLiteral("Prod"));
    config.ssh = SSHConfig{QStringLiteral("bastion"), 22, QStringLiteral("me"), SSHAuth::keyFile, QStringLiteral("/k")};

    EXPECT_EQ(runTask(model.save(config, QStringLiteral("db-sécret"), QStringLiteral("passphrase"))), std::nullopt);
    EXPECT_EQ(harness.secret(config.id, ConnectionSecret::dbPassword), QStringLiteral("db-sécret"));
    EXPECT_EQ(harness.secret(config.id, ConnectionSecret::sshPassphrase), QStringLiteral("passphrase"));
    EXPECT_EQ(harness.secret(config.id, ConnectionSecret::sshPassword), std::nullopt);

    EXPECT_EQ(runTask(model.save(config, std::nullopt, std::nullopt)), std::nullopt); // absent: untouched
    EXPECT_EQ(harness.secret(config.id, ConnectionSecret::dbPassword), QStringLiteral("db-sécret"));

    // Duplicating copies both secrets under the new id, named after the source.
    EXPECT_EQ(runTask(model.duplicate(config.id)), std::nullopt);
    ASSERT_EQ(model.configs().size(), 2);
    const ConnectionConfig copy = model.configs().last();
    harness.made.append(copy.id);
    EXPECT_EQ(copy.name, QStringLiteral("Prod copy"));
    EXPECT_NE(copy.id, config.id);
    EXPECT_EQ(harness.secret(copy.id, ConnectionSecret::dbPassword), QStringLiteral("db-sécret"));
    EXPECT_EQ(harness.secret(copy.id, ConnectionSecret::sshPassphrase), QStringLiteral("passphrase"));

    EXPECT_EQ(runTask(model.save(config, QString(), std::nullopt)), std::nullopt); // empty: removed
    EXPECT_EQ(harness.secret(config.id, ConnectionSecret::dbPassword), std::nullopt);

    config.ssh->auth = SSHAuth::agent;
    EXPECT_EQ(runTask(model.save(config, std::nullopt, QStringLiteral("ignored"))), std::nullopt);
    EXPECT_EQ(harness.secret(config.id, ConnectionSecret::sshPassphrase), std::nullopt);
    EXPECT_EQ(harness.secret(config.id, ConnectionSecret::sshPassword), std::nullopt);

    config.ssh->auth = SSHAuth::password;
    EXPECT_EQ(runTask(model.save(config, std::nullopt, QStringLiteral("ssh-pass"))), std::nullopt);
    EXPECT_EQ(harness.secret(config.id, ConnectionSecret::sshPassword), QStringLiteral("ssh-pass"));

    EXPECT_TRUE(model.deleteConnection(copy.id));
    EXPECT_EQ(harness.secret(copy.id, ConnectionSecret::dbPassword), std::nullopt);
    EXPECT_EQ(harness.secret(copy.id, ConnectionSecret::sshPassphrase), std::nullopt);
    EXPECT_EQ(harness.secret(config.id, ConnectionSecret::sshPassword), QStringLiteral("ssh-pass"));
}

// A copy made while the keyring cannot be read has no secrets, and the user hears why.
TEST(AppModel, DuplicatingWithAKeyringThatCannotBeReadSaysSo)
{
    if (inChildWithoutKeyring()) {
        ModelHarness harness;
        AppModel &model = harness.start();
        const ConnectionConfig config = harness.sqlite(QStringLiteral("Prod"));
        runTask(model.save(config, std::nullopt, std::nullopt));
        const std::optional<QString> note = runTask(model.duplicate(config.id));
        ASSERT_EQ(model.configs().size(), 2);
        ASSERT_TRUE(note);
        EXPECT_TRUE(note->startsWith(QStringLiteral("The keyring could not be read (Keychain error ")))
            << note->toStdString();
        EXPECT_TRUE(note->contains(QStringLiteral("), so \u201cProd copy\u201d has no saved passwords.")))
            << note->toStdString();
        return;
    }
    rerunWithoutKeyring();
}

// The keyring may sit on an unlock prompt for as long as the user likes: a job that holds
// the keyring's queue stands for such a call.
TEST(AppModel, AKeyringThatAnswersSlowlyNeverHoldsUpTheWindowAndLosesNoSecret)
{
    MARLOX_REQUIRE_SERVICE(secretServiceAvailable(), "MARLOX_TEST_SECRETS");
    ModelHarness harness;
    AppModel &model = harness.start();
    ConnectionConfig config = harness.sqlite(QStringLiteral("Slow"));
    model.save(config, QStringLiteral("before"), std::nullopt);
    harness.secret(config.id, ConnectionSecret::dbPassword); // the first save has landed

    HeldKeyring keyring;

    EventLoopWatchdog watchdog;
    model.save(config, QStringLiteral("typed"), std::nullopt);
    model.duplicate(config.id);
    const ConnectionConfig copy = model.configs().last();
    harness.made.append(copy.id);
    Session *session = model.session(config.id);
    auto connecting = session->connect(); // reads the secrets on the keyring's queue
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 1000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_TRUE(session->state().is(SessionState::connecting));
    EXPECT_LT(watchdog.longestStallMs(), kMaxStallMs);

    keyring.release();
    runTask(std::move(connecting));
    EXPECT_TRUE(session->state().is(SessionState::connected));
    EXPECT_EQ(harness.secret(config.id, ConnectionSecret::dbPassword), QStringLiteral("typed"));
    EXPECT_EQ(harness.secret(copy.id, ConnectionSecret::dbPassword), QStringLiteral("typed"));
    EXPECT_TRUE(model.deleteConnection(copy.id));
    EXPECT_EQ(harness.secret(copy.id, ConnectionSecret::dbPassword), std::nullopt);
}

TEST(AppModel, DeletingDropsTheRecordTheSessionAndTheSelection)
{
    ModelHarness harness;
    AppModel &model = harness.start();
    const ConnectionConfig kept = harness.savedSqlite();
    const ConnectionConfig gone = harness.savedSqlite();
    model.setSelectedConnectionID(kept.id);
    Session *session = model.session(gone.id);
    runTask(session->connect());
    const QPointer<Session> watched(session);

    EXPECT_TRUE(model.deleteConnection(gone.id));
    EXPECT_EQ(model.configs(), QList<ConnectionConfig>{kept});
    EXPECT_EQ(harness.store.loadConnections(), QList<ConnectionConfig>{kept});
    EXPECT_EQ(model.selectedConnectionID(), kept.id) << "another connection's selection stays";
    EXPECT_TRUE(model.sessions().isEmpty());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(watched) << "the session is released";

    EXPECT_TRUE(model.deleteConnection(kept.id));
    EXPECT_FALSE(model.selectedConnectionID());
    EXPECT_EQ(harness.store.setting(QStringLiteral("selectedConnection")), std::nullopt);
}

TEST(AppModel, DeletingIsRefusedWhileTheSessionChangesRows)
{
    ModelHarness harness;
    AppModel &model = harness.start();
    const ConnectionConfig config = harness.savedSqlite();
    Session *session = model.session(config.id);
    runTask(session->connect());
    session->setChangingRows(true);

    EXPECT_FALSE(model.deleteConnection(config.id));
    EXPECT_EQ(model.session(config.id), session);
    EXPECT_TRUE(session->connection()) << "the connection is neither closed nor leaked";
    EXPECT_EQ(model.configs(), QList<ConnectionConfig>{config});
    EXPECT_EQ(harness.store.loadConnections(), QList<ConnectionConfig>{config});
    EXPECT_EQ(session->messages().last().text, QStringLiteral("Wait for the row change to finish before disconnecting."));

    session->setChangingRows(false);
    EXPECT_TRUE(model.deleteConnection(config.id));
    EXPECT_TRUE(model.configs().isEmpty());
}

TEST(AppModel, FavouritesToggleAndUnknownIdsChangeNothing)
{
    ModelHarness harness;
    AppModel &model = harness.start();
    const ConnectionConfig config = harness.savedSqlite();
    model.toggleFavorite(config.id);
    EXPECT_TRUE(model.configs()[0].favorite);
    EXPECT_TRUE(harness.store.loadConnections()[0].favorite);

    model.toggleFavorite(QUuid::createUuid());
    model.duplicate(QUuid::createUuid());
    EXPECT_EQ(model.configs().size(), 1);
    EXPECT_TRUE(model.sessions().isEmpty());
}

TEST(AppModel, APastedConnectionOpensTheEditorWithItsPassword)
{
    ModelHarness harness;
    AppModel &model = harness.start();
    EXPECT_FALSE(model.newConnection(QStringLiteral("hello world")));
    EXPECT_FALSE(model.editingConfig());

    std::optional<QString> passwordWhenEditorOpened;
    QObject::connect(&model, &AppModel::editingConfigChanged, &model,
                     [&] { passwordWhenEditorOpened = model.draftPassword(); });
    ASSERT_TRUE(model.newConnection(QStringLiteral("postgres://ann:s3cret@db.example:5433/shop")));
    ASSERT_TRUE(model.editingConfig());
    EXPECT_EQ(model.editingConfig()->host, QStringLiteral("db.example"));
    EXPECT_EQ(passwordWhenEditorOpened, QStringLiteral("s3cret"));
    EXPECT_TRUE(model.configs().isEmpty()) << "nothing is saved until the editor saves";
}

// Files under `folder` (recursively) that hold `secret` in UTF-8 or UTF-16.
QStringList filesHolding(const QString &folder, const QString &secret)
{
    const QByteArray utf8 = secret.toUtf8();
    const QByteArray utf16(reinterpret_cast<const char *>(secret.utf16()), secret.size() * 2);
    QStringList holding;
    QDirIterator files(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray bytes = file.readAll();
        if (bytes.contains(utf8) || bytes.contains(utf16))
            holding.append(file.fileName());
    }
    return holding;
}

TEST(AppModel, APasswordInAPastedQueryGoesToTheKeyringAndNowhereElse)
{
    MARLOX_REQUIRE_SERVICE(secretServiceAvailable(), "MARLOX_TEST_SECRETS");
    ModelHarness harness;
    AppModel &model = harness.start();
    const QString secret = QStringLiteral("Pasted-Secret-42");
    ASSERT_TRUE(model.newConnection(QStringLiteral("postgres://ann@db.example/shop?password=") + secret
                                    + QStringLiteral("&application_name=report")));
    ASSERT_TRUE(model.editingConfig());
    const ConnectionConfig config = *model.editingConfig();
    harness.made.append(config.id);
    model.save(config, model.draftPassword(), std::nullopt);
    model.persistAll();

    EXPECT_EQ(harness.secret(config.id, ConnectionSecret::dbPassword), secret);
    ASSERT_EQ(model.configs().size(), 1);
    EXPECT_EQ(model.configs().first().extra, (QMap<QString, QString>{{QStringLiteral("application_name"), QStringLiteral("report")}}));
    EXPECT_EQ(filesHolding(harness.folder.path(), secret), QStringList()) << "the store file and its WAL";
    EXPECT_EQ(filesHolding(qEnvironmentVariable("XDG_CONFIG_HOME"), secret), QStringList()) << "the settings";
}

TEST(AppModel, QuittingWaitsForRunningWorkThenTransactions)
{
    ModelHarness harness;
    AppModel &model = harness.start();
    const ConnectionConfig a = harness.savedSqlite();
    const ConnectionConfig b = harness.savedSqlite();
    Session *running = model.session(a.id);
    Session *inTransaction = model.session(b.id);
    EXPECT_EQ(model.restartBlocker(), std::nullopt);

    inTransaction->setInTransaction(true);
    EXPECT_EQ(model.restartBlocker(), QStringLiteral("Commit or roll back open transactions, then try again."));
    running->setRunning({RunningStatement{QUuid::createUuid(), QStringLiteral("SELECT 1"), QDateTime(), std::nullopt}});
    EXPECT_EQ(model.restartBlocker(), QStringLiteral("Wait for running database operations to finish, then try again."));
    running->setRunning({});
    running->setChangingRows(true);
    EXPECT_EQ(model.restartBlocker(), QStringLiteral("Wait for running database operations to finish, then try again."));
}

TEST(AppModel, ShutdownSavesThePanelsAndDisconnectsEverySession)
{
    ModelHarness harness;
    AppModel &model = harness.start();
    const ConnectionConfig config = harness.savedSqlite();
    Session *session = model.session(config.id);
    runTask(session->connect());
    model.setShowInspector(true);
    model.setShowBottom(false);

    model.shutdown();
    EXPECT_TRUE(session->state().is(SessionState::disconnected));
    EXPECT_EQ(harness.store.setting(QStringLiteral("showInspector")), QStringLiteral("1"));
    EXPECT_EQ(harness.store.setting(QStringLiteral("showBottom")), QStringLiteral("0"));
}
