// The connection import sheet through its real widgets: picking an export, unlocking it,
// choosing what to import, and what reaches the model, the keyring and the servers.
#include "app/AppModel.h"
#include "app/ConnectionImport.h"
#include "platform/Keychain.h"
#include "session/Session.h"
#include "session/SessionTestSupport.h"
#include "support/ConnectionExports.h"
#include "support/RunTask.h"
#include "support/TestServices.h"
#include "views/ViewTestSupport.h"
#include "views/sidebar/ConnectionRail.h"
#include "views/sidebar/TablePlusImportSheet.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QProcess>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <libsecret/secret.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace marlox;
using namespace marlox::test;
using marlox::viewtest::settle;

namespace {

// Encrypts the exports the tests write and unlocks them again; a test that wants a failed unlock
// types something else.
const QString kPassword = QStringLiteral("export-pass");

// Holds an app harness and a shown import sheet, with helpers that act through the widgets and
// then wait for the model. Each helper leaves the sheet idle, so a test can read texts directly
// after it. The file choosers are replaced, so the tests set nextFile or nextKey before they
// click.
struct ImportFixture {
    ImportFixture()
    {
        sheet = std::make_unique<TablePlusImportSheet>(app);
        // The choosers read nextFile and nextKey when they are called, not now, so a test can
        // change the answer between two clicks and no dialog blocks the run.
        sheet->setExportChooser([this](const QString &) { return nextFile; });
        sheet->setKeyChooser([this](const QString &) { return nextKey; });
        sheet->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(sheet.get()));
    }
    ~ImportFixture()
    {
        // The sheet refers to the app model, so it goes first. The keyring outlives the test's
        // folder, so the secrets of each saved connection are removed explicitly.
        sheet.reset();
        if (secretServiceAvailable()) {
            // The ids are copied into the lambda before it is queued, so the work on the keyring
            // queue does not touch the model. runAndWait() keeps the fixture alive until the
            // deletions are done.
            Keychain::queue().runAndWait([ids = idsOf(app.configs())] {
                for (const QUuid &id : ids)
                    Keychain::deleteAll(id);
            });
        }
    }
    static QList<QUuid> idsOf(const QList<ConnectionConfig> &configs)
    {
        QList<QUuid> ids;
        for (const ConnectionConfig &config : configs)
            ids.append(config.id);
        return ids;
    }

    // Puts the file into the harness folder. The bytes are flushed when the QFile is destroyed on
    // return, so the path is ready to use for the caller.
    QString write(const QString &name, const QByteArray &bytes) const
    {
        const QString path = harness.folder.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    // Writes the entries as an encrypted export. A second name lets one test offer two different
    // files in turn.
    QString lockedExport(const QJsonArray &entries, const QString &name = QStringLiteral("list.tableplusconnection")) const
    {
        return write(name, encryptExport(QJsonDocument(entries).toJson(), kPassword));
    }

    // A missing widget is reported but does not stop the test, since an assertion that returns
    // cannot be used in a function with a result; the caller then holds null.
    template <typename W>
    W *find(const QString &name) const
    {
        W *widget = sheet->findChild<W *>(name);
        EXPECT_NE(widget, nullptr) << name.toStdString();
        return widget;
    }
    // Buttons of hidden steps stay in the widget tree, so the text alone is not enough: visibility
    // within the sheet decides. Null therefore means that the user cannot see such a button.
    QPushButton *button(const QString &text) const
    {
        for (QPushButton *candidate : sheet->findChildren<QPushButton *>()) {
            if (candidate->text() == text && candidate->isVisibleTo(sheet.get()))
                return candidate;
        }
        return nullptr;
    }
    // A missing or disabled button fails here, but the assertion leaves this helper alone; the
    // test goes on after it.
    void click(const QString &text) const
    {
        QPushButton *target = button(text);
        ASSERT_TRUE(target && target->isEnabled()) << text.toStdString();
        QTest::mouseClick(target, Qt::LeftButton);
    }
    void choose(const QString &path)
    {
        // Must be set before the click, because the chooser is asked during it. Reading the file
        // may outlast the click, so the helper waits until the model is idle.
        nextFile = path;
        click(QStringLiteral("Choose File…"));
        settle([&] { return !sheet->model().busy(); });
    }
    // Found by its echo mode and returned even while it is hidden, so a test can check that the
    // field was emptied after the unlock.
    QLineEdit *passwordField() const
    {
        for (QLineEdit *field : sheet->findChildren<QLineEdit *>()) {
            if (field->echoMode() == QLineEdit::Password)
                return field;
        }
        return nullptr;
    }
    void unlock(const QString &password)
    {
        QLineEdit *field = passwordField();
        field->setFocus();
        // A wrong password stays in the field; selecting it lets the next one replace it instead
        // of being added to the end.
        field->selectAll();
        QTest::keyClicks(field, password);
        click(QStringLiteral("Unlock"));
        settle([&] { return !sheet->model().busy(); });
    }
    // An empty string means that no error is visible, even if the hidden label still holds an old
    // text.
    QString errorText() const
    {
        QWidget *error = find<QWidget>(QStringLiteral("error"));
        return error->isVisibleTo(sheet.get()) ? error->findChild<QLabel *>(QStringLiteral("text"))->text() : QString();
    }
    QTableWidget *table() const { return sheet->findChild<QTableWidget *>(); }
    // The sheet keeps its width and gives every wrapped text all the lines it needs.
    void expectLaidOut() const
    {
        EXPECT_TRUE(settle([&] { return sheet->width() == 840; })) << sheet->width();
        // Compares each visible wrapped label with the height its text needs at its present width,
        // so a clipped last line fails. Labels in the table are left out because the row heights
        // govern them.
        for (QLabel *label : sheet->findChildren<QLabel *>()) {
            if (label->wordWrap() && label->isVisibleTo(sheet.get()) && !label->parentWidget()->inherits("QTableWidget")
                && !label->text().isEmpty()) {
                EXPECT_GE(label->height(), label->heightForWidth(label->width())) << label->text().toStdString();
            }
        }
    }
    bool tableShown() const { return table()->isVisibleTo(sheet.get()); }
    // Works for cells that hold text. Where the sheet puts a widget into a cell, such as a note,
    // read cellWidget() instead, as there may be no item.
    QString cell(int row, int column) const { return table()->item(row, column)->text(); }
    QCheckBox *includeBox(int row) const { return table()->cellWidget(row, 0)->findChild<QCheckBox *>(); }
    // The key column is either a bare label, as with "—" for no key, or a composite widget. For
    // the latter, the labels come first and the buttons last, whatever their place on screen.
    QStringList keyCellTexts(int row) const
    {
        QStringList texts;
        QWidget *cell = table()->cellWidget(row, 5);
        if (auto *label = qobject_cast<QLabel *>(cell))
            return {label->text()};
        for (QLabel *label : cell->findChildren<QLabel *>())
            if (!label->text().isEmpty())
                texts.append(label->text());
        for (QPushButton *buttonInCell : cell->findChildren<QPushButton *>())
            texts.append(buttonInCell->text());
        return texts;
    }
    void importTicked()
    {
        QPushButton *import = nullptr;
        // The label carries the number of ticked rows, as in "Import 2", so it is matched by its
        // start. The blank after the word excludes the plain "Import" that stands there when
        // nothing is ticked.
        for (QPushButton *candidate : sheet->findChildren<QPushButton *>())
            if (candidate->text().startsWith(QStringLiteral("Import ")))
                import = candidate;
        ASSERT_TRUE(import && import->isEnabled());
        QTest::mouseClick(import, Qt::LeftButton);
        // The model sets this value when the import has ended, also when some connections were
        // refused, so the wait does not depend on full success.
        settle([&] { return sheet->model().imported().has_value(); });
    }
    // Reads on the keyring's own queue. Capturing locals by reference is fine because runAndWait()
    // returns after the lambda has run. An empty optional means that no such secret is stored.
    std::optional<QString> secret(const QUuid &id, ConnectionSecret which) const
    {
        std::optional<QString> value;
        Keychain::queue().runAndWait([&] { value = Keychain::get(keychainAccount(id, which)); });
        return value;
    }

    // The order matters: app refers into the harness, and the sheet is built on app. Members are
    // destroyed in reverse, so the sheet could not outlive what it points to.
    AppHarness harness;
    AppModel &app = *harness.app;
    std::unique_ptr<TablePlusImportSheet> sheet;
    std::optional<QString> nextFile;
    std::optional<QString> nextKey;
};

// Builds an export entry for the test server under the key names the importer reads. The port is
// written as text, not as a number.
QJsonObject postgresEntry(const PostgresServer &server)
{
    return QJsonObject{{"ID", "pg-1"},
                       {"ConnectionName", "Warehouse"},
                       {"Driver", "PostgreSQL"},
                       {"DatabaseHost", server.host},
                       {"DatabasePort", QString::number(server.port)},
                       {"DatabaseName", server.database},
                       {"DatabaseUser", server.user},
                       {"DatabasePassword", server.password},
                       {"tLSMode", "0"}};
}

} // namespace

// The full path of a good export: a failed and a successful unlock, the preview, the import, the
// stored password, and at last a real connection opened from the rail.
TEST(TablePlusImportSheet, UnlocksImportsAndTheConnectionOpensFromTheRail)
{
    MARLOX_REQUIRE_SERVICE(secretServiceAvailable(), "MARLOX_TEST_SECRETS");
    const std::optional<PostgresServer> server = postgresServer();
    MARLOX_REQUIRE_SERVICE(server, "MARLOX_TEST_PG");
    ImportFixture f;
    EXPECT_EQ(f.find<QLabel>(QStringLiteral("source"))->text(),
              QStringLiteral("Choose a password-protected .tableplusconnection file."));
    // Named to sort after the server connection in the rail.
    const QString path = f.lockedExport(
        {postgresEntry(*server), QJsonObject{{"ConnectionName", "Zeta notes"}, {"Driver", "SQLite"}, {"DatabasePath", "/tmp/x.db"}}});

    // Measured before and after the file is chosen, because the password step adds widgets that
    // could widen the sheet or squeeze its texts.
    f.expectLaidOut();
    f.choose(path);
    QLineEdit *field = f.passwordField();
    ASSERT_TRUE(field && field->isVisibleTo(f.sheet.get()));
    f.expectLaidOut();
    EXPECT_TRUE(settle([&] { return field->hasFocus(); }));
    EXPECT_EQ(f.errorText(), QString());
    // With nothing typed the button is disabled, and Return must obey the same rule: the model
    // stays idle and no error appears.
    EXPECT_FALSE(f.button(QStringLiteral("Unlock"))->isEnabled());
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_FALSE(f.sheet->model().busy());
    EXPECT_EQ(f.errorText(), QString()) << "Return with an empty field does nothing";

    f.unlock(QStringLiteral("wrong"));
    EXPECT_EQ(f.errorText(), TablePlusImport::description(TablePlusImport::ImportError::authenticationFailed));
    EXPECT_EQ(field->text(), QStringLiteral("wrong")) << "the field stays for another try";
    EXPECT_FALSE(f.tableShown());

    f.unlock(kPassword);
    EXPECT_EQ(f.errorText(), QString());
    EXPECT_FALSE(field->isVisibleTo(f.sheet.get()));
    // The password must not linger in the hidden field once it has done its work.
    EXPECT_EQ(field->text(), QString());
    ASSERT_TRUE(f.tableShown());
    ASSERT_EQ(f.table()->rowCount(), 2);
    EXPECT_EQ(f.cell(0, 1), QStringLiteral("Warehouse"));
    // Column 2 tells about the password: the server entry brings one, while a SQLite file needs
    // none. Columns 1, 3 and 4 are the name, the driver and the server.
    EXPECT_EQ(f.cell(0, 2), QStringLiteral("Included"));
    EXPECT_EQ(f.cell(0, 3), QStringLiteral("PostgreSQL"));
    EXPECT_EQ(f.cell(0, 4), QStringLiteral("%1:%2/%3").arg(server->host).arg(server->port).arg(server->database));
    EXPECT_EQ(f.cell(1, 2), QStringLiteral("Not needed"));
    EXPECT_EQ(f.keyCellTexts(0), QStringList{QStringLiteral("—")});
    // Both rows start ticked, so the count on the button equals the number of rows.
    EXPECT_TRUE(f.button(QStringLiteral("Import 2")));
    f.expectLaidOut();
    EXPECT_GE(f.table()->height(), 240);

    f.importTicked();
    EXPECT_EQ(f.find<QWidget>(QStringLiteral("imported"))->findChild<QLabel *>(QStringLiteral("text"))->text(),
              QStringLiteral("Imported 2 connections."));
    EXPECT_FALSE(f.tableShown());
    EXPECT_TRUE(f.button(QStringLiteral("Close")));
    EXPECT_FALSE(f.button(QStringLiteral("Cancel")));
    EXPECT_FALSE(f.button(QStringLiteral("Import")));
    ASSERT_EQ(f.app.configs().size(), 2);
    // The order of the export is kept, so the first saved connection is Warehouse.
    const ConnectionConfig imported = f.app.configs().at(0);
    EXPECT_EQ(imported.name, QStringLiteral("Warehouse"));
    // The password goes to the keyring under the connection's new id; connecting from the rail
    // below depends on it.
    EXPECT_EQ(f.secret(imported.id, ConnectionSecret::dbPassword), server->password);

    // Choosing another file clears the count.
    f.choose(f.write(QStringLiteral("plain.json"), "[]"));
    EXPECT_FALSE(f.find<QWidget>(QStringLiteral("imported"))->isVisibleTo(f.sheet.get()));

    // Closing wipes what the export brought.
    f.click(QStringLiteral("Cancel"));
    // Both must be empty after closing, since the candidates can carry passwords from the export.
    EXPECT_TRUE(f.sheet->model().candidates().isEmpty());
    EXPECT_TRUE(f.sheet->model().exportPassword().isEmpty());

    ConnectionRail rail(f.app);
    rail.resize(240, 400);
    rail.show();
    // Row 0 is Warehouse, as it sorts before "Zeta notes" in the rail.
    const QRect row = rail.list()->visualRect(rail.list()->model()->index(0, 0));
    QTest::mouseClick(rail.list()->viewport(), Qt::LeftButton, {}, row.center());
    ASSERT_EQ(f.app.selectedConnectionID(), imported.id);
    Session *session = f.app.session(imported.id);
    // A real server answers here, so the wait is allowed up to 20 s.
    EXPECT_TRUE(settle([&] { return session->state().is(SessionState::connected); }, 20000));
    session->disconnect();
}

// Feeds the sheet one bad file after another on the same fixture, so each case also shows that the
// error of the previous one was replaced.
TEST(TablePlusImportSheet, RefusesPlainListsFifosAndOversizedFiles)
{
    ImportFixture f;
    const QString exportRequired = TablePlusImport::description(TablePlusImport::ImportError::exportRequired);
    const QString invalidFile = TablePlusImport::description(TablePlusImport::ImportError::invalidFile);

    // Each refusal names the one kind of file the sheet takes, never one it refuses.
    for (const QString &text : {exportRequired, invalidFile}) {
        EXPECT_TRUE(text.contains(QStringLiteral("password"))) << text.toStdString();
        for (const char *refused : {"plist", "JSON", "Connections.plist", "not supported here"})
            EXPECT_FALSE(text.contains(QLatin1StringView(refused))) << text.toStdString();
    }

    // A well-formed list with a known driver is still refused because it is not encrypted, and the
    // error says what is required instead of calling the file broken.
    f.choose(f.write(QStringLiteral("list.json"), QJsonDocument(QJsonArray{QJsonObject{{"Driver", "MySQL"}}}).toJson()));
    EXPECT_EQ(f.errorText(), exportRequired);
    EXPECT_FALSE(f.tableShown());

    // A FIFO passes a plain check for existence, so the file's type has to be looked at before any
    // read.
    const QString fifo = f.harness.folder.filePath(QStringLiteral("pipe"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    f.choose(fifo); // no writer ever opens it: reading would wait forever
    EXPECT_EQ(f.errorText(), invalidFile);

    QByteArray huge = encryptExport("[]", kPassword);
    // A valid export followed by as many bytes as the limit allows is over the limit by the length
    // of the export itself. Since its start is genuine, only the size can be the reason for the
    // refusal.
    huge.append(QByteArray(TablePlusImport::maxExportSize, '\0'));
    f.choose(f.write(QStringLiteral("huge.tableplusconnection"), huge));
    EXPECT_EQ(f.errorText(), invalidFile) << "refused before any password is asked for";

    // The unlock succeeds on an empty list, which must be told apart from a wrong password or a
    // damaged file.
    f.choose(f.lockedExport({}));
    f.unlock(kPassword);
    EXPECT_EQ(f.errorText(), QStringLiteral("No connections found in that file."));
    EXPECT_FALSE(f.tableShown());

    // The path was never written, which stands for a file that vanished between choosing and
    // reading.
    f.choose(f.harness.folder.filePath(QStringLiteral("gone.tableplusconnection")));
    EXPECT_EQ(f.errorText(), QStringLiteral("That export file could not be found. Choose the file again."));
}

TEST(TablePlusImportSheet, UnsupportedEntriesTickingAndKeyChoosing)
{
    ImportFixture f;
    const QString key = f.write(QStringLiteral("deploy_key"), "key");
    // One entry for each obstacle: an engine without support, a host with characters that would
    // change the meaning of a MongoDB address, and a tunnel whose key file is named but not
    // present. The first two cannot be imported; the third can still be completed.
    f.choose(f.lockedExport({
        QJsonObject{{"ConnectionName", "Cache"}, {"Driver", "Redis"}, {"DatabaseHost", "127.0.0.1"}, {"DatabasePort", "6379"}},
        QJsonObject{{"ConnectionName", "Docs"}, {"Driver", "MongoDB"}, {"DatabaseHost", "evil/admin?x=1"}},
        QJsonObject{{"ConnectionName", "Tunnel"},
                    {"Driver", "MySQL"},
                    {"isOverSSH", true},
                    {"ServerAddress", "bastion"},
                    {"ServerPrivateKeyName", "id_missing"},
                    {"isUsePrivateKey", true},
                    {"ServerPrivateKey", "id_missing"}},
    }));
    f.unlock(kPassword);
    ASSERT_EQ(f.table()->rowCount(), 3);
    // A row that cannot be imported is both unticked and locked, so the user cannot tick it after
    // all.
    for (int row : {0, 1}) {
        EXPECT_FALSE(f.includeBox(row)->isChecked());
        EXPECT_FALSE(f.includeBox(row)->isEnabled());
    }
    // The note speaks of the engine, under Driver; the server is the one the file names.
    auto *note = qobject_cast<QLabel *>(f.table()->cellWidget(0, 3));
    // The cell holds a label because the note has to wrap; cell() would not find the text there.
    ASSERT_TRUE(note);
    EXPECT_EQ(note->text(), QStringLiteral("Redis is not supported by Tovarin"));
    EXPECT_GE(f.table()->rowHeight(0), note->heightForWidth(f.table()->columnWidth(3))) << "the whole note shows";
    EXPECT_EQ(f.keyCellTexts(0), QStringList{QStringLiteral("—")});
    EXPECT_EQ(f.cell(0, 4), QStringLiteral("127.0.0.1:6379"));
    EXPECT_EQ(f.cell(1, 3), QStringLiteral("MongoDB")) << "a host's note stands under Server";
    auto *hostNote = qobject_cast<QLabel *>(f.table()->cellWidget(1, 4));
    ASSERT_TRUE(hostNote);
    EXPECT_EQ(hostNote->text(), QStringLiteral("Host name not usable in a MongoDB address"));
    // Every cell of a row in the table's own font: a smaller one reads as a different kind of value.
    for (int column = 1; column < 5; ++column) {
        // Columns shown by a widget have no item and are skipped; the others are compared with the
        // name column.
        if (QTableWidgetItem *item = f.table()->item(2, column)) {
            EXPECT_EQ(item->font().pointSizeF(), f.table()->item(2, 1)->font().pointSizeF()) << column;
        }
    }
    EXPECT_EQ(f.keyCellTexts(2), (QStringList{QStringLiteral("id_missing"), QStringLiteral("Key file needed"),
                                              QStringLiteral("Choose Key…")}));
    // The entry gives neither host nor port nor database, so the preview falls back to localhost
    // and 3306 and leaves nothing after the slash.
    EXPECT_EQ(f.cell(2, 4), QStringLiteral("localhost:3306/ via ssh"));
    // The tunnel row is ticked although its key is missing, so it counts as the one import.
    EXPECT_TRUE(f.button(QStringLiteral("Import 1")));

    f.nextKey = key;
    QTest::mouseClick(f.table()->cellWidget(2, 5)->findChild<QPushButton *>(), Qt::LeftButton);
    // The cell is updated after the choice, so the test waits for the new button text and looks
    // the widget up again instead of keeping the old pointer.
    EXPECT_TRUE(settle([&] { return f.keyCellTexts(2).contains(QStringLiteral("Change Key…")); }));
    EXPECT_EQ(f.keyCellTexts(2), (QStringList{QStringLiteral("deploy_key"), QStringLiteral("Change Key…")}));
    // The cell shows the file name alone, while the configuration must keep the full path.
    EXPECT_EQ(f.sheet->model().candidates().at(2).config.ssh->keyPath, key);

    // Unticking the last row brings the count to none: the button then reads "Import" without a
    // number and is disabled.
    QTest::mouseClick(f.includeBox(2), Qt::LeftButton);
    EXPECT_TRUE(settle([&] { return f.button(QStringLiteral("Import")) != nullptr; })) << "no count of none";
    EXPECT_FALSE(f.button(QStringLiteral("Import"))->isEnabled());
}

// Imports the same connection twice with local edits in between, to see which side wins for each
// field.
TEST(TablePlusImportSheet, ImportingAgainReplacesAndKeepsALocalReadOnlyFlag)
{
    MARLOX_REQUIRE_SERVICE(secretServiceAvailable(), "MARLOX_TEST_SECRETS");
    ImportFixture f;
    const QJsonArray entries{QJsonObject{{"ConnectionName", "Shop"},
                                         {"Driver", "MariaDB"},
                                         {"DatabaseHost", "db"},
                                         {"DatabasePassword", "first"},
                                         {"isOverSSH", true},
                                         {"ServerAddress", "jump"},
                                         {"ServerPassword", "tunnel-pass"}}};
    f.choose(f.lockedExport(entries));
    f.unlock(kPassword);
    f.importTicked();
    ASSERT_EQ(f.app.configs().size(), 1);
    ConnectionConfig saved = f.app.configs().at(0);
    EXPECT_EQ(f.secret(saved.id, ConnectionSecret::sshPassword), QStringLiteral("tunnel-pass"));
    // The export does not mention a read-only flag and has no folder, so both values exist only
    // locally before the second import.
    saved.readOnly = true;
    saved.folder = QStringLiteral("Mine");
    runTask(f.app.save(saved, std::nullopt, std::nullopt));

    QJsonArray changed = entries;
    // QJsonArray hands out copies, so the changed entry has to be put back into the array.
    QJsonObject entry = changed.at(0).toObject();
    entry.insert(QStringLiteral("DatabasePassword"), QStringLiteral("second"));
    changed.replace(0, entry);
    f.choose(f.lockedExport(changed, QStringLiteral("again.tableplusconnection")));
    f.unlock(kPassword);
    f.importTicked();
    ASSERT_EQ(f.app.configs().size(), 1) << "replaced, not added";
    const ConnectionConfig replaced = f.app.configs().at(0);
    // The id stays, so anything stored under it, such as the keyring items, still belongs to the
    // connection.
    EXPECT_EQ(replaced.id, saved.id);
    EXPECT_TRUE(replaced.readOnly) << "an export never turns a local read-only flag off";
    EXPECT_EQ(replaced.folder, QString()) << "the rest comes from the export";
    // Read under the old id: the second import overwrote the secret in place.
    EXPECT_EQ(f.secret(saved.id, ConnectionSecret::dbPassword), QStringLiteral("second"));
}

// The keyring refuses the candidate's second secret: with no default keyring, a new item
// needs a prompt to create one, which the private bus of the tests never starts, while
// existing items still change. That state is set up in a private Secret Service of a
// child process, never in the one other tests share.
constexpr const char *kPrivateKeyringChild = "MARLOX_IMPORT_PRIVATE_KEYRING_CHILD";

// Runs in two roles. Without the environment variable it starts this program again under a private
// keyring and judges the result; with the variable set it is that child and runs the real check.
TEST(TablePlusImportSheet, ARefusedSecondSecretLeavesThatCandidatesSecretsAsTheyWere)
{
    if (!qEnvironmentVariableIsSet(kPrivateKeyringChild)) {
        MARLOX_REQUIRE_SERVICE(secretServiceAvailable(), "MARLOX_TEST_SECRETS");
        QProcess child;
        child.setProcessChannelMode(QProcess::MergedChannels);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(kPrivateKeyringChild), QStringLiteral("1"));
        child.setProcessEnvironment(environment);
        // The child gets a filter made from this test's own suite and name, so it runs this test
        // alone and the filter follows a rename.
        const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
        // A group of its own, so that a child that hangs is ended with its bus and keyring.
        child.setChildProcessModifier([] { ::setpgid(0, 0); });
        child.start(QStringLiteral(MARLOX_SOURCE_DIR "/scripts/with-secrets.sh"),
                    {QCoreApplication::applicationFilePath(),
                     QStringLiteral("--gtest_filter=%1.%2").arg(QString::fromLatin1(info->test_suite_name()),
                                                               QString::fromLatin1(info->name()))});
        if (!child.waitForFinished(90'000)) {
            ::kill(-pid_t(child.processId()), SIGKILL);
            // Waits again after the kill so that the process is reaped and its remaining output
            // can go into the failure message.
            child.waitForFinished();
            FAIL() << "the child did not end within 90 s:\n" << child.readAll().toStdString();
        }
        const QString output = QString::fromUtf8(child.readAll());
        EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
        // The exit code is not enough: a filter that matches nothing, or a skipped test, also ends
        // with 0. The summary line shows that one test really passed.
        EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
        return;
    }

    ImportFixture f;
    ConnectionConfig existing(QStringLiteral("Billing"), DatabaseKind::postgres);
    existing.host = QStringLiteral("billing.internal");
    // Saved while the default keyring still exists, so this password is an existing item that can
    // be changed later.
    f.harness.add(existing, QStringLiteral("old-db"));

    SecretService *service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, nullptr);
    ASSERT_NE(service, nullptr);
    // The collection is kept so that the alias can be pointed back to it at the end.
    SecretCollection *login = secret_collection_for_alias_sync(service, "default", SECRET_COLLECTION_NONE, nullptr, nullptr);
    ASSERT_NE(login, nullptr);
    // Passing no collection removes the alias. From here on, new items fail while "old-db" could
    // still be overwritten, which is the half-done case under test.
    ASSERT_TRUE(secret_service_set_alias_sync(service, "default", nullptr, nullptr, nullptr));

    // Billing brings two secrets, of which the second needs a new item. Notes has none, so it must
    // get through although the keyring refuses the other.
    f.choose(f.lockedExport({QJsonObject{{"ConnectionName", "Billing"},
                                         {"Driver", "PostgreSQL"},
                                         {"DatabaseHost", "billing.internal"},
                                         {"DatabasePassword", "new-db"},
                                         {"isReadOnly", true},
                                         {"isOverSSH", true},
                                         {"ServerAddress", "jump"},
                                         {"ServerPassword", "new-ssh"}},
                             QJsonObject{{"ConnectionName", "Notes"}, {"Driver", "SQLite"}, {"DatabasePath", "/tmp/n.db"}}}));
    f.unlock(kPassword);
    // The tunnel makes it a different connection: match the saved one on the tunnel too.
    existing.ssh = SSHConfig{QStringLiteral("jump"), 22, QString(), SSHAuth::password, QString()};
    // No secrets are passed with this save, so the tunnel has no password in the keyring before
    // the import.
    runTask(f.app.save(existing, std::nullopt, std::nullopt));
    f.importTicked();

    EXPECT_EQ(f.errorText(), QStringLiteral("Could not save passwords for 1 connection(s), so those connections were "
                                            "not imported. Check access to the system keyring and try again."));
    EXPECT_EQ(f.find<QWidget>(QStringLiteral("imported"))->findChild<QLabel *>(QStringLiteral("text"))->text(),
              QStringLiteral("Imported 1 connection."));
    // The database password could have been replaced before the tunnel's was refused, so the old
    // value shows that the candidate is treated as a whole.
    EXPECT_EQ(f.secret(existing.id, ConnectionSecret::dbPassword), QStringLiteral("old-db"));
    EXPECT_EQ(f.secret(existing.id, ConnectionSecret::sshPassword), std::nullopt);
    ASSERT_EQ(f.app.configs().size(), 2);
    // The export marks Billing read-only and the saved one is not, so a replaced record would
    // differ here.
    EXPECT_EQ(f.app.configs().at(0), existing) << "the record was not replaced";
    EXPECT_EQ(f.app.configs().at(1).name, QStringLiteral("Notes"));

    // Restores the alias before the fixture's destructor uses the keyring again. The collection
    // and the service are released after that last use.
    secret_service_set_alias_sync(service, "default", login, nullptr, nullptr);
    g_object_unref(login);
    g_object_unref(service);
}
