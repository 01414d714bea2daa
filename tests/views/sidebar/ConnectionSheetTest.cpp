// The connection editor sheet through its real widgets: what the user types, picks and
// clicks, what the form then shows, and what reaches the model, the store and the
// servers.
#include "app/AppModel.h"
#include "app/ConnectionEditor.h"
#include "drivers/DatabaseConnection.h"
#include "drivers/sqlite/SQLiteDB.h"
#include "platform/Keychain.h"
#include "session/Session.h"
#include "session/SessionTestSupport.h"
#include "store/LocalStore.h"
#include "support/EventWait.h"
#include "support/ScrolledForm.h"
#include "support/RunTask.h"
#include "support/TcpRelay.h"
#include "support/TestServices.h"
#include "support/WithoutKeyring.h"
#include "views/ViewTestSupport.h"
#include "views/shared/ElidedLabel.h"
#include "layoutcheck/LayoutCheck.h"
#include "views/shared/SystemColors.h"
#include "views/shared/PathField.h"
#include "views/shared/SheetParts.h"
#include "views/shared/SheetPlacement.h"
#include "views/sidebar/ConnectionSheet.h"
#include "views/window/WindowHarness.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace marlox;
using namespace marlox::test;

namespace {

struct SheetHarness {
    SheetHarness() : store(folder.filePath(QStringLiteral("marlox.sqlite"))), app(store) {}
    ~SheetHarness()
    {
        sheet.reset();
        for (Session *session : app.sessions())
            session->disconnect();
        if (secretServiceAvailable()) {
            for (const ConnectionConfig &config : app.configs())
                Keychain::deleteAll(config.id);
        }
        pumpEvents(50);
    }

    ConnectionSheet &open(const ConnectionConfig &config)
    {
        sheet = std::make_unique<ConnectionSheet>(app, config);
        sheet->setKnownHostsFile(folder.filePath(QStringLiteral("known_hosts")));
        sheet->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(sheet.get()));
        return *sheet;
    }
    ConnectionSheet &openNew(DatabaseKind kind = DatabaseKind::postgres)
    {
        return open(ConnectionConfig(QString(), kind));
    }
    template <typename W>
    W *find(const char *name) const
    {
        W *widget = sheet->findChild<W *>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    QLineEdit *field(const char *name) const { return find<QLineEdit>(name); }
    QComboBox *picker(const char *name) const { return find<QComboBox>(name); }
    QCheckBox *toggle(const char *name) const { return find<QCheckBox>(name); }
    QPushButton *button(const char *name) const { return find<QPushButton>(name); }
    QLabel *label(const char *name) const { return find<QLabel>(name); }
    ConnectionEditor &editor() const { return sheet->editor(); }

    // Replaces the field's text as a user would: select all, then type.
    void type(const char *name, const QString &text) const
    {
        QLineEdit *edit = field(name);
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        if (text.isEmpty())
            QTest::keyClick(edit, Qt::Key_Backspace);
        else
            QTest::keyClicks(edit, text);
    }
    // Picks an entry by its text from the opened list, as a user clicking it.
    void pick(const char *name, const QString &text) const
    {
        QComboBox *combo = picker(name);
        const int index = combo->findText(text);
        ASSERT_GE(index, 0) << text.toStdString();
        combo->showPopup();
        QAbstractItemView *list = combo->view();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(list->window()));
        const QRect item = list->visualRect(list->model()->index(index, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, item.center());
        ASSERT_TRUE(waitUntil([&] { return !list->isVisible(); }));
        ASSERT_EQ(combo->currentText(), text);
    }
    void click(const char *name) const
    {
        QPushButton *target = button(name);
        ASSERT_TRUE(target->isVisible() && target->isEnabled()) << name;
        QTest::mouseClick(target, Qt::LeftButton);
    }
    void check(const char *name, bool on) const
    {
        QCheckBox *box = toggle(name);
        if (box->isChecked() != on)
            QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(4, box->height() / 2));
        ASSERT_EQ(box->isChecked(), on) << name;
    }
    // Turns the tunnel on and fills it for the test server, signing in with its key.
    void fillTunnel(const SSHServer &ssh) const
    {
        check("sshToggle", true);
        type("sshHostField", ssh.host);
        type("sshPortField", QString::number(ssh.port));
        type("sshUserField", ssh.user);
        sheet->setKeyChooser([key = ssh.keyFile](const QString &) { return std::optional<QString>(key); });
        click("chooseKeyFileButton");
    }
    // Whether a widget is shown in its form right now.
    bool shown(QWidget *widget) const { return widget && widget->isVisibleTo(sheet.get()); }

    QTemporaryDir folder;
    LocalStore store;
    AppModel app;
    std::unique_ptr<ConnectionSheet> sheet;
};

QString sqliteFile(const QTemporaryDir &folder, const QString &name)
{
    const QString path = folder.filePath(name);
    SQLiteDB(path, false, true);
    return path;
}

// Runs one statement on the session's live connection, as a query tab would.
QList<QueryResult> runStatement(Session *session, const QString &sql)
{
    return runTask(session->run(sql, std::nullopt, nullptr, false));
}

} // namespace

// ---- header and general section

TEST(ConnectionSheetTest, TheHeaderAndPasteRowFollowWhetherTheRecordIsNew)
{
    SheetHarness h;
    h.openNew();
    EXPECT_EQ(h.label("title")->text(), QStringLiteral("New Connection"));
    EXPECT_EQ(h.label("subtitle")->text(), QStringLiteral("Choose your database and enter its connection details."));
    EXPECT_TRUE(h.shown(h.field("pasteField")));
    EXPECT_FALSE(h.button("fillButton")->isEnabled());
    EXPECT_EQ(h.button("saveButton")->text(), QStringLiteral("Create"));

    // A record from the clipboard: no name, but a database.
    ConnectionConfig pasted(QString(), DatabaseKind::postgres);
    pasted.user = QStringLiteral("ana");
    pasted.host = QStringLiteral("db.example");
    pasted.database = QStringLiteral("shop");
    h.open(pasted);
    EXPECT_EQ(h.label("title")->text(), QStringLiteral("Edit Connection"));
    EXPECT_EQ(h.label("subtitle")->text(), QStringLiteral("ana@db.example/shop"));
    EXPECT_EQ(h.sheet->findChild<QLineEdit *>(QStringLiteral("pasteField")), nullptr);
    EXPECT_EQ(h.button("saveButton")->text(), QStringLiteral("Save"));
}

// A saved record whose secrets the keyring cannot give says so under the form; a new
// one, which has none to give, does not.
TEST(ConnectionSheetTest, AKeyringThatCannotBeReadIsNotedUnderASavedRecord)
{
    if (inChildWithoutKeyring()) {
        SheetHarness h;
        h.openNew(DatabaseKind::mysql);
        pumpEvents(200);
        EXPECT_FALSE(h.shown(h.label("keyringNote")));

        ConnectionConfig saved(QString(), DatabaseKind::mysql);
        saved.host = QStringLiteral("db.internal");
        runTask(h.app.save(saved, std::nullopt, std::nullopt));
        h.open(saved);
        ASSERT_TRUE(waitUntil([&] { return h.shown(h.label("keyringNote")); }));
        EXPECT_EQ(h.label("keyringNote")->text(), h.editor().keyringNote());
        EXPECT_EQ(h.label("title")->text(), QStringLiteral("New Connection")) << "no name and no database";
        return;
    }
    rerunWithoutKeyring();
}

TEST(ConnectionSheetTest, TheTypePickerAppliesTheEngineChangeRule)
{
    const struct {
        const char *name;
        DatabaseKind from;
        QString host;
        qint64 port;
        QString picked;
        QString expectedHost;
        QString expectedPort;
    } cases[] = {
        {"default port follows", DatabaseKind::postgres, QStringLiteral("localhost"), 5432, QStringLiteral("MySQL / MariaDB"),
         QStringLiteral("localhost"), QStringLiteral("3306")},
        {"custom port stays", DatabaseKind::postgres, QStringLiteral("db.example"), 6000, QStringLiteral("MongoDB"),
         QStringLiteral("db.example"), QStringLiteral("6000")},
        {"from SQLite gets localhost", DatabaseKind::sqlite, QString(), 0, QStringLiteral("PostgreSQL"),
         QStringLiteral("localhost"), QStringLiteral("5432")},
        {"a blank host stays", DatabaseKind::sqlite, QStringLiteral(" "), 0, QStringLiteral("PostgreSQL"),
         QStringLiteral(" "), QStringLiteral("5432")},
        {"to SQLite drops host and port", DatabaseKind::mysql, QStringLiteral("db.example"), 3307,
         QStringLiteral("SQLite"), QString(), QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SheetHarness h;
        ConnectionConfig config(QString(), c.from);
        config.host = c.host;
        config.port = c.port;
        h.open(config);
        h.pick("typePicker", c.picked);
        EXPECT_EQ(h.editor().config().host, c.expectedHost);
        if (c.expectedPort.isEmpty()) {
            EXPECT_EQ(h.editor().config().port, 0);
            EXPECT_TRUE(h.shown(h.find<QWidget>("fileSection")));
            EXPECT_FALSE(h.shown(h.find<QWidget>("serverSection")));
            EXPECT_EQ(h.field("nameField")->placeholderText(), QStringLiteral("My database"));
        } else {
            EXPECT_EQ(h.field("hostField")->text(), c.expectedHost);
            EXPECT_EQ(h.field("portField")->text(), c.expectedPort);
            EXPECT_EQ(h.field("nameField")->placeholderText(), QStringLiteral("Production"));
        }
    }
}

TEST(ConnectionSheetTest, PastingFillsTheFormAndKeepsTheParsedPort)
{
    const struct {
        const char *name;
        QString typedName;
        QString pasted;
        DatabaseKind kind;
        QString host;
        qint64 port;
        QString password;
        QString shownPaste; // what the box shows afterwards: the password masked
    } cases[] = {
        // The string's own port wins, even when it is the previous engine's default.
        {"MySQL on 5432 over PostgreSQL", QString(), QStringLiteral("mysql://root@db.example:5432/shop"),
         DatabaseKind::mysql, QStringLiteral("db.example"), 5432, QString(),
         QStringLiteral("mysql://root@db.example:5432/shop")},
        {"typed name and password", QStringLiteral("Mine"),
         QStringLiteral("postgresql://ana:s3cret@pg.example:6001/app"), DatabaseKind::postgres,
         QStringLiteral("pg.example"), 6001, QStringLiteral("s3cret"),
         QStringLiteral("postgresql://ana:********@pg.example:6001/app")},
        {"MongoDB", QString(), QStringLiteral("mongodb://mongo.example:27018/logs"), DatabaseKind::mongo,
         QStringLiteral("mongo.example"), 27018, QString(), QStringLiteral("mongodb://mongo.example:27018/logs")},
        {"keyword password", QString(), QStringLiteral("host=kw.example password='a b' dbname=x"),
         DatabaseKind::postgres, QStringLiteral("kw.example"), 5432, QStringLiteral("a b"),
         QStringLiteral("host=kw.example password=******** dbname=x")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SheetHarness h;
        h.openNew();
        h.type("nameField", c.typedName);
        h.check("sshToggle", true);
        h.type("pasteField", c.pasted);
        QTest::keyClick(h.field("pasteField"), Qt::Key_Return);

        const ConnectionConfig &config = h.editor().config();
        EXPECT_EQ(config.kind, c.kind);
        EXPECT_EQ(h.picker("typePicker")->currentData().toInt(), int(c.kind));
        EXPECT_EQ(h.field("hostField")->text(), c.host);
        EXPECT_EQ(h.field("portField")->text(), QString::number(c.port));
        EXPECT_EQ(h.field("nameField")->text(), c.typedName);
        EXPECT_EQ(h.field("passwordField")->text(), c.password);
        EXPECT_EQ(h.editor().dbPasswordChanged(), !c.password.isEmpty());
        EXPECT_FALSE(h.toggle("sshToggle")->isChecked());
        EXPECT_EQ(h.field("pasteField")->text(), c.shownPaste);
        EXPECT_TRUE(h.sheet->isVisible()) << "Return in the paste box does not save";
        EXPECT_TRUE(h.app.configs().isEmpty());

        // Filling again from the masked text keeps the password that was read.
        h.click("fillButton");
        EXPECT_EQ(h.field("passwordField")->text(), c.password);
        EXPECT_EQ(h.field("pasteField")->text(), c.shownPaste);
    }

    // A password typed anew into the masked text is read again.
    SheetHarness h;
    h.openNew();
    h.type("pasteField", QStringLiteral("postgresql://ana:first@pg.example/app"));
    h.click("fillButton");
    h.type("pasteField", QStringLiteral("postgresql://ana:second@pg.example/app"));
    h.click("fillButton");
    EXPECT_EQ(h.field("passwordField")->text(), QStringLiteral("second"));
    EXPECT_EQ(h.field("pasteField")->text(), QStringLiteral("postgresql://ana:********@pg.example/app"));
}

TEST(ConnectionSheetTest, AnUnreadablePasteSaysSoUntilTheNextEdit)
{
    for (const DatabaseKind kind : {DatabaseKind::postgres, DatabaseKind::sqlite}) {
        for (const QString &paste : {QStringLiteral("hello there"), QStringLiteral("sqlite:///tmp/test.db")}) {
            SCOPED_TRACE(paste.toStdString() + " on a form of kind " + std::to_string(int(kind)));
            SheetHarness h;
            h.openNew(kind);
            const ConnectionConfig before = h.editor().config();
            h.type("pasteField", paste);
            h.click("fillButton");
            EXPECT_EQ(h.label("statusText")->text(), QStringLiteral("That doesn't look like a connection string."));
            EXPECT_TRUE(h.shown(h.label("statusText")));
            EXPECT_EQ(h.editor().config(), before);

            h.type("nameField", QStringLiteral("x"));
            EXPECT_FALSE(h.shown(h.label("statusText")));
        }
    }
}

// The sheet's confirming button is drawn filled, as every other sheet's is.
TEST(ConnectionSheetTest, CreateAndSaveAreTheSheetsFilledDefaultButton)
{
    SheetHarness h;
    h.openNew(DatabaseKind::postgres);
    h.type("hostField", QStringLiteral("db.example"));
    h.type("databaseField", QStringLiteral("shop"));
    QPushButton *save = h.button("saveButton");
    ASSERT_TRUE(save->isEnabled());
    EXPECT_TRUE(save->isDefault());
    EXPECT_TRUE(viewtest::filledWithAccent(*save));
}

// A key path longer than its field gives up letters of its folders, never of the key's
// own file name.
TEST(ConnectionSheetTest, ALongKeyPathKeepsItsFileNameWhole)
{
    SheetHarness h;
    ConnectionConfig config(QString(), DatabaseKind::postgres);
    config.host = QStringLiteral("db.example");
    config.database = QStringLiteral("shop");
    const QString name = QStringLiteral("client_ed25519_encrypted");
    config.ssh = SSHConfig{QStringLiteral("bastion.example"), 22, QStringLiteral("me"), SSHAuth::keyFile,
                           QStringLiteral("/home/someone/a-very-long-folder-name-for-keys/of-the-question/") + name};
    h.open(config);
    auto *path = qobject_cast<PathField *>(h.field("keyPathField"));
    ASSERT_TRUE(path);
    ASSERT_TRUE(h.shown(path));
    ASSERT_GT(path->fontMetrics().horizontalAdvance(path->text()), path->width()) << "the path must be wider than its field";
    const QString shown = path->shownText();
    EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(u'/' + name)) << shown.toStdString();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("/home"))) << shown.toStdString();
}

// A port that is no number stays in Host as the string wrote it; the sheet says so
// rather than leaving the default port to pass for the string's.
TEST(ConnectionSheetTest, APastedPortThatIsNoNumberIsCalledOut)
{
    SheetHarness h;
    h.openNew();
    h.type("pasteField", QStringLiteral("postgresql://bob@db.example.com:notaport/sales"));
    h.click("fillButton");
    EXPECT_EQ(h.field("hostField")->text(), QStringLiteral("db.example.com:notaport"));
    EXPECT_EQ(h.field("portField")->text(), QStringLiteral("5432"));
    EXPECT_TRUE(h.shown(h.label("statusText")));
    EXPECT_EQ(h.label("statusText")->text(), QStringLiteral("The port \"notaport\" was not understood: check Host and Port."));

    h.type("pasteField", QStringLiteral("postgresql://bob@db.example.com:6543/sales"));
    h.click("fillButton");
    EXPECT_FALSE(h.shown(h.label("statusText")));
}

TEST(ConnectionSheetTest, ValidationDisablesCreateAndAChosenFileNamesTheConnection)
{
    SheetHarness h;
    h.openNew(DatabaseKind::sqlite);
    EXPECT_EQ(h.label("validationNote")->text(), QStringLiteral("Choose a database file before saving."));
    EXPECT_FALSE(h.button("saveButton")->isEnabled());

    const QString file = sqliteFile(h.folder, QStringLiteral("orders.sqlite3"));
    h.sheet->setFileChooser([&](const QString &) { return std::optional<QString>(file); });
    h.click("chooseFileButton");
    EXPECT_EQ(h.field("filePathField")->text(), file);
    EXPECT_EQ(h.field("nameField")->text(), QStringLiteral("orders"));
    EXPECT_EQ(h.label("validationNote")->text(), QString());
    EXPECT_TRUE(h.button("saveButton")->isEnabled());

    // A name already typed stays; a cancelled panel changes nothing.
    h.type("nameField", QStringLiteral("Kept"));
    h.sheet->setFileChooser([](const QString &) { return std::optional<QString>(); });
    h.click("chooseFileButton");
    EXPECT_EQ(h.field("filePathField")->text(), file);
    EXPECT_EQ(h.field("nameField")->text(), QStringLiteral("Kept"));

    // A name of blanks is handed on empty; blanks around words stay.
    h.type("nameField", QStringLiteral("   "));
    EXPECT_EQ(h.editor().effectiveConfig().name, QString());
    h.type("nameField", QStringLiteral(" a b "));
    EXPECT_EQ(h.editor().effectiveConfig().name, QStringLiteral(" a b "));

    h.pick("typePicker", QStringLiteral("PostgreSQL"));
    h.type("hostField", QString());
    EXPECT_EQ(h.label("validationNote")->text(), QStringLiteral("Enter a host before saving."));
    h.type("hostField", QStringLiteral("db.example"));
    EXPECT_EQ(h.label("validationNote")->text(), QStringLiteral("Enter a database before saving."));
}

// At the default window every engine's form shows whole, without a scroll bar or a cut
// text, and changing the engine keeps the sheet's width.
TEST(ConnectionSheetTest, AtTheDefaultWindowEveryEngineShowsTheWholeFormAtOneWidth)
{
    QWidget window;
    window.resize(1280, 820);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    SheetHarness h;
    h.sheet = std::make_unique<ConnectionSheet>(h.app, ConnectionConfig(QString(), DatabaseKind::postgres), &window);
    h.sheet->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(h.sheet.get()));
    const int width = h.sheet->width();
    EXPECT_LE(h.sheet->height(), 820);
    for (const QString &engine : {QStringLiteral("PostgreSQL"), QStringLiteral("MySQL / MariaDB"), QStringLiteral("SQLite"),
                                  QStringLiteral("MongoDB"), QStringLiteral("PostgreSQL")}) {
        SCOPED_TRACE(engine.toStdString());
        h.pick("typePicker", engine);
        QStringList problems;
        EXPECT_TRUE(QTest::qWaitFor([&] {
            problems = layoutProblems(h.sheet.get());
            return problems.isEmpty();
        })) << problems.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(h.sheet->width(), width);
    }
}

// The fields of the general section and of the engine's sections start at one column,
// whatever the engine: a label longer than the others (MongoDB's host) wraps within the
// column instead of pushing its section's fields to the right.
TEST(ConnectionSheetTest, EverySectionsFieldsStartAtOneColumn)
{
    SheetHarness h;
    h.openNew();
    h.check("sshToggle", true);
    const auto left = [&](const char *name) { return h.field(name)->mapTo(h.sheet.get(), QPoint(0, 0)).x(); };
    const struct {
        QString engine;
        std::vector<const char *> fields;
    } cases[] = {
        {QStringLiteral("PostgreSQL"), {"hostField", "databaseField", "userField", "sshHostField", "sshUserField"}},
        {QStringLiteral("MongoDB"), {"hostField", "databaseField", "sshHostField"}},
        {QStringLiteral("SQLite"), {"filePathField"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.engine.toStdString());
        h.pick("typePicker", c.engine);
        pumpEvents(50);
        const int column = left("nameField");
        EXPECT_EQ(left("folderField"), column);
        for (const char *field : c.fields)
            EXPECT_EQ(left(field), column) << field;
        // The sheet takes its engine's height on a later turn of the event loop.
        QStringList problems;
        EXPECT_TRUE(QTest::qWaitFor([&] {
            problems = layoutProblems(h.sheet.get());
            return problems.isEmpty();
        })) << problems.join(u'\n').toStdString();
    }
}

// A saved PostgreSQL connection through an SSH tunnel, with a verified certificate so
// that every server row shows, opens whole over the default window for each way of
// signing in, at the width of the form without a tunnel; the unknown host key its test
// meets shows with its fingerprint and trust button under the form.
TEST(ConnectionSheetTest, AnSSHTunnelShowsTheWholeFormAtTheDefaultWindow)
{
    const auto ssh = sshServer();
    MARLOX_REQUIRE_SERVICE(ssh, "MARLOX_TEST_SSH");
    QWidget window;
    window.resize(1280, 820);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const auto openOver = [&](SheetHarness &h, const ConnectionConfig &config) {
        h.sheet = std::make_unique<ConnectionSheet>(h.app, config, &window);
        h.sheet->setKnownHostsFile(h.folder.filePath(QStringLiteral("known_hosts")));
        h.sheet->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(h.sheet.get()));
    };
    const auto settlesWhole = [](QWidget *sheet) {
        QStringList problems;
        if (QTest::qWaitFor([&] { return (problems = layoutProblems(sheet)).isEmpty(); }))
            return testing::AssertionSuccess();
        return testing::AssertionFailure() << problems.join(QLatin1Char('\n')).toStdString();
    };
    ConnectionConfig config(QStringLiteral("Orders via bastion"), DatabaseKind::postgres);
    config.database = QStringLiteral("orders");
    config.user = QStringLiteral("orders_app");
    config.sslMode = SSLMode::verifyFull;
    config.sslRootCert = QStringLiteral("/etc/ssl/certs/orders-ca.crt");

    int plainWidth = 0;
    {
        SheetHarness h;
        openOver(h, config);
        plainWidth = h.sheet->width();
    }
    for (const SSHAuth auth : {SSHAuth::agent, SSHAuth::keyFile, SSHAuth::password}) {
        SCOPED_TRACE(toString(auth).toStdString());
        SheetHarness h;
        QFile(h.folder.filePath(QStringLiteral("known_hosts"))).open(QIODevice::WriteOnly);
        ConnectionConfig tunnelled = config;
        tunnelled.ssh = SSHConfig{ssh->host, ssh->port, ssh->user, auth, auth == SSHAuth::keyFile ? ssh->keyFile : QString()};
        openOver(h, tunnelled);
        EXPECT_TRUE(settlesWhole(h.sheet.get()));
        EXPECT_EQ(h.sheet->width(), plainWidth);
        EXPECT_LE(h.sheet->height(), 820);
        if (auth != SSHAuth::keyFile)
            continue;
        h.click("testSSHButton");
        ASSERT_TRUE(waitUntil([&] { return h.shown(h.button("trustButton")); }, 30000));
        EXPECT_TRUE(settlesWhole(h.sheet.get()));
        EXPECT_EQ(h.sheet->width(), plainWidth);
        EXPECT_LE(h.sheet->height(), window.height());
        // The key's notice takes its room from the form, which stays scrolled to its
        // top: the name stays in view.
        QLineEdit *name = h.field("nameField");
        EXPECT_FALSE(name->visibleRegion().isEmpty());
        // A key never seen before is a warning: its symbol and its words in orange.
        const QWidget *heading = h.sheet->findChild<QWidget *>(QStringLiteral("hostKeyHeading"));
        ASSERT_NE(heading, nullptr);
        const auto *symbol = heading->findChild<QLabel *>(QStringLiteral("symbol"));
        ASSERT_NE(symbol, nullptr);
        EXPECT_EQ(symbol->property("symbol").toString(), QStringLiteral("exclamationmark.triangle.fill"));
        const QColor words = heading->findChild<QLabel *>(QStringLiteral("text"))->palette().color(QPalette::WindowText);
        EXPECT_NEAR(words.hsvHue(), 33, 12) << words.name().toStdString();
    }
}

namespace {

// A sheet over a shown window of `size`, as the main window presents it.
void openOverWindow(SheetHarness &h, QWidget &window, QSize size, const ConnectionConfig &config)
{
    window.resize(size);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    h.sheet = std::make_unique<ConnectionSheet>(h.app, config, &window);
    h.sheet->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(h.sheet.get()));
}

} // namespace

// The sheet is as tall as its engine asks, 740 for PostgreSQL and 560 for the others, and
// follows the engine as it changes; a tunnel's rows scroll inside it instead of growing it.
// Over a small window it is as tall as the window allows. The SQLite form showed 170 px of
// empty room under it, kept from PostgreSQL's, and MongoDB's stood taller than PostgreSQL's.
TEST(ConnectionSheetTest, TheSheetIsAsTallAsItsEngineAsks)
{
    for (const QSize size : {QSize(1280, 820), QSize(900, 600)}) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()).toStdString());
        QWidget window;
        SheetHarness h;
        openOverWindow(h, window, size, ConnectionConfig(QString(), DatabaseKind::postgres));
        if (HasFatalFailure())
            return;
        const auto heightOf = [&](int design) { return std::min(SheetParts::designLength(design), tallestSheetHeight(*h.sheet)); };
        const auto expectHeight = [&](const char *step, int design) {
            SCOPED_TRACE(step);
            EXPECT_TRUE(QTest::qWaitFor([&] { return h.sheet->height() == heightOf(design); }))
                << h.sheet->height() << " where the engine asks " << heightOf(design);
            QStringList problems;
            EXPECT_TRUE(QTest::qWaitFor([&] { return (problems = layoutProblems(h.sheet.get())).isEmpty(); }))
                << problems.join(u'\n').toStdString();
        };
        expectHeight("PostgreSQL", 740);
        h.check("sshToggle", true);
        expectHeight("PostgreSQL through a tunnel", 740);
        h.pick("typePicker", QStringLiteral("SQLite"));
        expectHeight("SQLite", 560);
        h.pick("typePicker", QStringLiteral("MySQL / MariaDB"));
        expectHeight("MySQL through a tunnel", 560);
        h.pick("typePicker", QStringLiteral("MongoDB"));
        expectHeight("MongoDB through a tunnel", 560);
        QPushButton *save = h.button("saveButton");
        EXPECT_LE(save->mapTo(h.sheet.get(), QPoint(0, save->height())).y(), h.sheet->height()) << "the buttons stay in view";
        h.pick("typePicker", QStringLiteral("PostgreSQL"));
        expectHeight("PostgreSQL again", 740);
    }
}

// Nothing the user aims at moves while they fill the form: a note that comes and goes, a
// test that starts and stops, with or without the note, and a tunnel's rows leave Create,
// Cancel and Test Connection where they were.
TEST(ConnectionSheetTest, TheButtonsStayPutAsNotesComeAndGo)
{
    // A server that takes the connection and never answers: the test runs until stopped.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    QWidget window;
    SheetHarness h;
    openOverWindow(h, window, QSize(1280, 820), ConnectionConfig(QString(), DatabaseKind::postgres));
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(waitForSettledLayout(h.sheet.get()));
    const auto places = [&] {
        QList<QRect> rects;
        for (const char *name : {"saveButton", "cancelButton", "testButton"}) {
            const QPushButton *button = h.button(name);
            rects.append(QRect(button->mapToGlobal(QPoint(0, 0)), button->size()));
        }
        return rects;
    };
    const QList<QRect> before = places();
    const auto unmoved = [&](const char *step) {
        SCOPED_TRACE(step);
        pumpEvents(100);
        EXPECT_EQ(places(), before);
    };
    h.type("hostField", QStringLiteral("127.0.0.1"));
    h.type("portField", QString::number(silent.serverPort()));
    h.type("databaseField", QStringLiteral("orders"));
    ASSERT_EQ(h.label("validationNote")->text(), QString());
    unmoved("the note gone");
    h.type("databaseField", QString());
    ASSERT_EQ(h.label("validationNote")->text(), QStringLiteral("Enter a database before saving."));
    unmoved("the note back");
    h.type("databaseField", QStringLiteral("orders"));
    unmoved("the note gone again");
    h.click("testButton");
    ASSERT_TRUE(h.editor().testRunning());
    unmoved("a test running");
    h.click("stopButton");
    ASSERT_TRUE(h.editor().test().is(ConnectionTestState::Kind::idle));
    unmoved("the test stopped");
    // A test beside the note: both read whole.
    h.type("databaseField", QString());
    h.click("testButton");
    ASSERT_TRUE(h.editor().testRunning());
    unmoved("a test running while the note has something to say");
    EXPECT_EQ(h.label("validationNote")->text(), QStringLiteral("Enter a database before saving."));
    h.click("stopButton");
    unmoved("the test stopped beside the note");
    h.check("sshToggle", true);
    unmoved("a tunnel's rows");
}

// A MongoDB connection through a tunnel over the default window: its host label reads
// whole, the form scrolls inside the sheet of its engine's height with the buttons in view,
// and choosing another way of signing in changes the tunnel's rows but not the sheet's
// height.
TEST(ConnectionSheetTest, AMongoDBTunnelKeepsItsHeightAcrossSignInMethods)
{
    QWidget window;
    SheetHarness h;
    ConnectionConfig config(QStringLiteral("Events (staging)"), DatabaseKind::mongo);
    config.host = QStringLiteral("10.0.0.5");
    const QString key = h.folder.filePath(QStringLiteral("id_ed25519"));
    QFile(key).open(QIODevice::WriteOnly);
    config.ssh = SSHConfig{QStringLiteral("bastion.example"), 22, QStringLiteral("deploy"), SSHAuth::agent, key};
    openOverWindow(h, window, QSize(1280, 820), config);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(waitForSettledLayout(h.sheet.get()));
    const int height = h.sheet->height();
    EXPECT_EQ(height, SheetParts::designLength(560));
    const QLabel *host = h.label("hostLabel");
    EXPECT_EQ(host->text().simplified(), QStringLiteral("Host (or host list / SRV name)"));
    for (const QString &method : {QStringLiteral("Private key"), QStringLiteral("Password"), QStringLiteral("SSH agent")}) {
        SCOPED_TRACE(method.toStdString());
        h.pick("sshAuthPicker", method);
        pumpEvents(100);
        EXPECT_EQ(h.sheet->height(), height);
        QPushButton *save = h.button("saveButton");
        EXPECT_LE(save->mapTo(h.sheet.get(), QPoint(0, save->height())).y(), h.sheet->height());
        QStringList problems;
        EXPECT_TRUE(QTest::qWaitFor([&] { return (problems = layoutProblems(h.sheet.get())).isEmpty(); }))
            << problems.join(u'\n').toStdString();
    }
}

// From a saved key, each way of signing in keeps the sheet's height and shows its form
// whole: the key's page wraps its note while the password's page has nothing to wrap.
TEST(ConnectionSheetTest, EverySignInMethodKeepsTheHeightOfATunnelFromAKey)
{
    QWidget window;
    SheetHarness h;
    ConnectionConfig config(QStringLiteral("Orders via bastion"), DatabaseKind::postgres);
    config.database = QStringLiteral("orders");
    config.sslMode = SSLMode::verifyFull;
    const QString key = h.folder.filePath(QStringLiteral("id_ed25519"));
    QFile(key).open(QIODevice::WriteOnly);
    config.ssh = SSHConfig{QStringLiteral("bastion.example"), 22, QStringLiteral("deploy"), SSHAuth::keyFile, key};
    openOverWindow(h, window, QSize(1280, 820), config);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(waitForSettledLayout(h.sheet.get()));
    const int height = h.sheet->height();
    const auto *scroll = h.sheet->findChild<QScrollArea *>();
    for (const QString &method : {QStringLiteral("Password"), QStringLiteral("SSH agent"), QStringLiteral("Private key")}) {
        SCOPED_TRACE(method.toStdString());
        h.pick("sshAuthPicker", method);
        ASSERT_TRUE(waitForSettledLayout(h.sheet.get()));
        EXPECT_EQ(h.sheet->height(), height);
        EXPECT_EQ(scroll->verticalScrollBar()->maximum(), 0) << "PostgreSQL's tunnel shows whole";
    }
}

// Over a window too low for a tunnel's form, the sheet takes the window's height and no
// more; the form scrolls inside it and the buttons stay in view.
TEST(ConnectionSheetTest, AFormTallerThanTheWindowScrollsInsideASheetAsTallAsTheWindow)
{
    QWidget window;
    SheetHarness h;
    ConnectionConfig config(QStringLiteral("Orders via bastion"), DatabaseKind::postgres);
    config.database = QStringLiteral("orders");
    config.sslMode = SSLMode::verifyFull;
    config.ssh = SSHConfig{QStringLiteral("bastion.example"), 22, QStringLiteral("deploy"), SSHAuth::agent, QString()};
    openOverWindow(h, window, QSize(1280, 560), config);
    if (HasFatalFailure())
        return;
    const auto *scroll = h.sheet->findChild<QScrollArea *>();
    ASSERT_TRUE(QTest::qWaitFor([&] { return scroll->verticalScrollBar()->maximum() > 0; }));
    pumpEvents(50);
    EXPECT_EQ(h.sheet->height(), window.height());
    EXPECT_GT(formHeightShown(*scroll), scroll->viewport()->height());
    QPushButton *save = h.button("saveButton");
    EXPECT_TRUE(save->isVisible());
    EXPECT_LE(save->mapTo(h.sheet.get(), QPoint(0, save->height())).y(), h.sheet->height());
    const QStringList problems = layoutProblems(h.sheet.get());
    EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
}

// A sheet placed low over the window that grows with its engine's form moves up so that
// its buttons stay on the screen.
TEST(ConnectionSheetTest, ASheetThatGrowsKeepsItsButtonsOnTheScreen)
{
    QWidget window;
    window.resize(1280, 820);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    SheetHarness h;
    h.sheet = std::make_unique<ConnectionSheet>(h.app, ConnectionConfig(QStringLiteral("Orders"), DatabaseKind::sqlite), &window);
    h.sheet->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(h.sheet.get()));
    const QRect room = h.sheet->screen()->availableGeometry();
    h.sheet->move(h.sheet->x(), room.bottom() - h.sheet->frameGeometry().height() - 10);
    ASSERT_TRUE(waitUntil([&] { return h.sheet->frameGeometry().bottom() < room.bottom(); }));
    const int heightBefore = h.sheet->height();

    h.pick("typePicker", QStringLiteral("PostgreSQL"));
    ASSERT_TRUE(waitUntil([&] { return h.sheet->height() > heightBefore; }));
    EXPECT_TRUE(waitUntil([&] { return room.contains(h.sheet->frameGeometry()); }))
        << h.sheet->frameGeometry().bottom() << " > " << room.bottom();
    QStringList problems;
    waitUntil([&] {
        problems = layoutProblems(h.sheet.get());
        return problems.isEmpty();
    });
    EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
}

// Test Connection, Cancel and Create stay where they are while the outcomes of tests come
// and go, over the default and the smallest window: a TLS error of several lines from the
// PostgreSQL server, then the host-key prompt of an SSH server never seen, each cleared by
// the next edit. The sheet kept the height of the tallest outcome, its buttons at four
// places in one session.
TEST(ConnectionSheetTest, TheButtonsStayPutWhileOutcomesComeAndGo)
{
    const std::optional<PostgresServer> pg = postgresServer();
    MARLOX_REQUIRE_SERVICE(pg, "MARLOX_TEST_PG");
    const auto ssh = sshServer();
    MARLOX_REQUIRE_SERVICE(ssh, "MARLOX_TEST_SSH");
    for (const QSize size : {QSize(1280, 820), QSize(900, 600)}) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()).toStdString());
        QWidget window;
        SheetHarness h;
        QFile(h.folder.filePath(QStringLiteral("known_hosts"))).open(QIODevice::WriteOnly);
        ConnectionConfig config = postgresConfig(*pg);
        config.sslMode = SSLMode::verifyFull;
        config.sslRootCert = h.folder.filePath(QStringLiteral("no-such-ca.crt"));
        openOverWindow(h, window, size, config);
        if (HasFatalFailure())
            return;
        h.sheet->setKnownHostsFile(h.folder.filePath(QStringLiteral("known_hosts")));
        ASSERT_TRUE(waitForSettledLayout(h.sheet.get()));
        const auto places = [&] {
            QStringList rects;
            for (const char *name : {"testButton", "cancelButton", "saveButton"}) {
                const QPushButton *button = h.button(name);
                const QPoint at = button->mapToGlobal(QPoint(0, 0));
                rects.append(QStringLiteral("%1 at %2,%3").arg(QString::fromLatin1(name)).arg(at.x()).arg(at.y()));
            }
            return rects;
        };
        const QStringList before = places();
        const auto unmoved = [&](const char *step) {
            SCOPED_TRACE(step);
            ASSERT_TRUE(waitForSettledLayout(h.sheet.get()));
            EXPECT_EQ(places(), before);
            QStringList problems;
            EXPECT_TRUE(QTest::qWaitFor([&] { return (problems = layoutProblems(h.sheet.get())).isEmpty(); }))
                << problems.join(u'\n').toStdString();
        };

        h.click("testButton");
        ASSERT_TRUE(waitUntil([&] { return h.shown(h.label("statusText")); }, 30000));
        ASSERT_GE(h.label("statusText")->text().count(u'\n'), 1) << h.label("statusText")->text().toStdString();
        unmoved("a TLS error of several lines");
        h.pick("sslPicker", QStringLiteral("require"));
        ASSERT_TRUE(waitUntil([&] { return h.editor().test().is(ConnectionTestState::Kind::idle); }));
        unmoved("the error gone with the next edit");

        h.fillTunnel(*ssh);
        unmoved("a tunnel's rows");
        h.click("testSSHButton");
        ASSERT_TRUE(waitUntil([&] { return h.shown(h.button("trustButton")); }, 30000));
        unmoved("the host-key prompt");
        h.type("sshUserField", ssh->user + QStringLiteral("x"));
        ASSERT_TRUE(waitUntil([&] { return h.editor().test().is(ConnectionTestState::Kind::idle); }));
        unmoved("the prompt gone with the next edit");
    }
}

// A saved PostgreSQL connection through a tunnel from a key, whose test meets a host key
// never seen, over the default window and over a small one: the notice joins a sheet that
// fits its window, at the default size with room to spare and the form's first rows in
// view, and the layout check finds nothing. An empty line kept under the form for the note on saving
// made the sheet as tall as the window.
TEST(ConnectionSheetTest, AnUnknownHostKeyUnderATunnelsFormFitsTheWindow)
{
    const auto ssh = sshServer();
    MARLOX_REQUIRE_SERVICE(ssh, "MARLOX_TEST_SSH");
    ConnectionConfig config(QStringLiteral("Orders via bastion"), DatabaseKind::postgres);
    config.host = QStringLiteral("127.0.0.1");
    config.database = QStringLiteral("marlox_test");
    config.user = QStringLiteral("marlox");
    config.sslMode = SSLMode::verifyFull;
    config.sslRootCert = QStringLiteral("/tmp/marlox-screenshot-services/tls/ca.crt");
    config.ssh = SSHConfig{ssh->host, ssh->port, ssh->user, SSHAuth::keyFile, ssh->keyFile};
    for (const QSize size : {QSize(1280, 820), QSize(900, 600)}) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()).toStdString());
        QWidget window;
        SheetHarness h;
        QFile(h.folder.filePath(QStringLiteral("known_hosts"))).open(QIODevice::WriteOnly);
        window.resize(size);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        h.sheet = std::make_unique<ConnectionSheet>(h.app, config, &window);
        h.sheet->setKnownHostsFile(h.folder.filePath(QStringLiteral("known_hosts")));
        h.sheet->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(h.sheet.get()));
        h.click("testButton");
        ASSERT_TRUE(waitUntil([&] { return h.shown(h.button("trustButton")); }, 30000));
        QStringList problems;
        EXPECT_TRUE(QTest::qWaitFor([&] { return (problems = layoutProblems(h.sheet.get())).isEmpty(); }))
            << problems.join(u'\n').toStdString();
        pumpEvents(100);
        const QPushButton *save = h.button("saveButton");
        EXPECT_LE(save->mapTo(h.sheet.get(), QPoint(0, save->height())).y(), h.sheet->height());
        EXPECT_TRUE(h.shown(h.button("trustButton")));
        if (size.height() < 820) {
            EXPECT_LE(h.sheet->height(), window.height());
            continue;
        }
        // Room to spare: the title bars a window manager adds to the sheet and the window
        // bring the sheet's share about two points nearer the check's limit.
        EXPECT_LE(h.sheet->height() * 100, window.height() * 93)
            << "sheet " << h.sheet->height() << " over a window " << window.height();
        // The notice takes its room from the form, which stays at its top.
        EXPECT_FALSE(h.field("nameField")->visibleRegion().isEmpty());
    }
}

// ---- server section

TEST(ConnectionSheetTest, TheHostedPostgresToggleComputesTheEndpoint)
{
    SheetHarness h;
    h.openNew();
    h.check("supabaseToggle", true);
    EXPECT_EQ(h.field("nameField")->text(), QStringLiteral("Supabase"));
    EXPECT_EQ(h.field("databaseField")->text(), QStringLiteral("postgres"));
    EXPECT_EQ(h.picker("sslPicker")->currentText(), QStringLiteral("require"));
    EXPECT_EQ(h.field("portField")->text(), QStringLiteral("5432"));
    EXPECT_EQ(h.field("userField")->text(), QStringLiteral("postgres."));
    for (const char *name : {"hostField", "portField", "databaseField", "userField"})
        EXPECT_FALSE(h.field(name)->isEnabled()) << name;

    // Every keystroke of the project ref recomputes the user.
    h.field("projectRefField")->setFocus();
    QTest::keyClick(h.field("projectRefField"), Qt::Key_A);
    EXPECT_EQ(h.field("userField")->text(), QStringLiteral("postgres.a"));
    QTest::keyClick(h.field("projectRefField"), Qt::Key_B);
    EXPECT_EQ(h.field("userField")->text(), QStringLiteral("postgres.ab"));

    h.pick("supabaseModePicker", QStringLiteral("Transaction pooler (IPv4, port 6543)"));
    EXPECT_EQ(h.field("portField")->text(), QStringLiteral("6543"));
    EXPECT_TRUE(h.shown(h.field("regionField")));
    h.type("regionField", QStringLiteral("eu-west-1"));
    EXPECT_TRUE(h.field("hostField")->text().contains(QStringLiteral("eu-west-1")));

    h.pick("supabaseModePicker", QStringLiteral("Direct (IPv6 only, port 5432)"));
    EXPECT_FALSE(h.shown(h.field("regionField")));
    EXPECT_EQ(h.field("userField")->text(), QStringLiteral("postgres"));
    EXPECT_EQ(h.editor().config().supabase->region, QStringLiteral("eu-west-1"));

    // Away from PostgreSQL the group hides but the settings and the locks stay.
    h.pick("typePicker", QStringLiteral("MySQL / MariaDB"));
    EXPECT_FALSE(h.shown(h.toggle("supabaseToggle")));
    EXPECT_FALSE(h.field("hostField")->isEnabled());
    h.pick("typePicker", QStringLiteral("PostgreSQL"));
    EXPECT_TRUE(h.toggle("supabaseToggle")->isChecked());

    const QString host = h.field("hostField")->text();
    h.check("supabaseToggle", false);
    EXPECT_EQ(h.field("hostField")->text(), host);
    EXPECT_EQ(h.field("userField")->text(), QStringLiteral("postgres"));
    for (const char *name : {"hostField", "portField", "databaseField", "userField"})
        EXPECT_TRUE(h.field(name)->isEnabled()) << name;
}

TEST(ConnectionSheetTest, MongoDBOptionsLiveInTheRecordsExtraOptions)
{
    SheetHarness h;
    ConnectionConfig config(QString(), DatabaseKind::mongo);
    config.sslMode = SSLMode::verifyFull;
    config.port = 27018;
    h.open(config);
    // Longer than the fields' column: shortened in it, whole on hover.
    EXPECT_EQ(static_cast<ElidedLabel *>(h.label("hostLabel"))->fullText(), QStringLiteral("Host (or host list / SRV name)"));
    EXPECT_FALSE(h.shown(h.picker("sslPicker")));
    EXPECT_TRUE(h.toggle("tlsToggle")->isChecked());

    h.check("srvToggle", true);
    EXPECT_EQ(h.editor().config().extra.value(QStringLiteral("srv")), QStringLiteral("true"));
    EXPECT_FALSE(h.shown(h.field("portField")));
    h.check("srvToggle", false);
    EXPECT_FALSE(h.editor().config().extra.contains(QStringLiteral("srv")));
    EXPECT_TRUE(h.shown(h.field("portField")));
    EXPECT_EQ(h.field("portField")->text(), QStringLiteral("27018"));

    h.type("authSourceField", QStringLiteral("admin2"));
    EXPECT_EQ(h.editor().config().extra.value(QStringLiteral("authSource")), QStringLiteral("admin2"));
    h.type("authSourceField", QString());
    EXPECT_FALSE(h.editor().config().extra.contains(QStringLiteral("authSource")));

    h.check("tlsToggle", false);
    EXPECT_EQ(h.editor().config().sslMode, SSLMode::prefer);
    h.check("tlsToggle", true);
    EXPECT_EQ(h.editor().config().sslMode, SSLMode::require);
}

TEST(ConnectionSheetTest, TheRootCertificateRowFollowsVerifyFullOrAPath)
{
    SheetHarness h;
    h.openNew(DatabaseKind::mysql);
    EXPECT_EQ(h.label("hostLabel")->text(), QStringLiteral("Host"));
    QWidget *row = h.find<QWidget>("rootCertRow");
    EXPECT_FALSE(h.shown(row));
    h.pick("sslPicker", QStringLiteral("verify-full"));
    EXPECT_TRUE(h.shown(row));
    h.sheet->setCertificateChooser([](const QString &) { return std::optional<QString>(QStringLiteral("/etc/ca.pem")); });
    h.click("chooseCertButton");
    EXPECT_EQ(h.editor().config().sslRootCert, QStringLiteral("/etc/ca.pem"));
    h.pick("sslPicker", QStringLiteral("require"));
    EXPECT_TRUE(h.shown(row)) << "a path keeps the row";
}

// ---- SSH section

TEST(ConnectionSheetTest, SSHMethodsAndKeysEmptyTheSecretAndSwitchTheRows)
{
    SheetHarness h;
    h.openNew();
    EXPECT_FALSE(h.shown(h.field("sshHostField")));
    h.check("sshToggle", true);
    EXPECT_EQ(h.picker("sshAuthPicker")->currentText(), QStringLiteral("SSH agent"));
    EXPECT_TRUE(h.shown(h.button("chooseKeyFileButton")));
    EXPECT_FALSE(h.button("testSSHButton")->isEnabled()) << "no host yet";
    h.type("sshHostField", QStringLiteral("   "));
    EXPECT_FALSE(h.button("testSSHButton")->isEnabled()) << "blanks are no host";
    h.type("sshHostField", QStringLiteral("bastion"));
    EXPECT_TRUE(h.button("testSSHButton")->isEnabled());

    h.pick("sshAuthPicker", QStringLiteral("Password"));
    h.type("sshPasswordField", QStringLiteral("pw"));
    EXPECT_EQ(h.editor().sshSecret(), QStringLiteral("pw"));
    EXPECT_FALSE(h.shown(h.button("chooseKeyFileButton"))) << "a password offers no key file";
    h.pick("sshAuthPicker", QStringLiteral("Private key"));
    EXPECT_FALSE(h.shown(h.button("chooseKeyFileButton"))) << "the key row has its own button";
    h.pick("sshAuthPicker", QStringLiteral("SSH agent"));
    EXPECT_TRUE(h.shown(h.button("chooseKeyFileButton")));

    // Choosing a key switches to the key method with an empty passphrase.
    const QString key = h.folder.filePath(QStringLiteral("id_test"));
    QFile(key).open(QIODevice::WriteOnly);
    h.sheet->setKeyChooser([&](const QString &) { return std::optional<QString>(key); });
    h.click("chooseKeyFileButton");
    EXPECT_EQ(h.picker("sshAuthPicker")->currentText(), QStringLiteral("Private key"));
    EXPECT_EQ(h.field("keyPathField")->text(), key);
    EXPECT_EQ(h.button("changeKeyButton")->text(), QStringLiteral("Change…"));
    EXPECT_TRUE(h.shown(h.field("passphraseField")));
    EXPECT_EQ(h.field("passphraseField")->text(), QString());
    EXPECT_EQ(h.editor().sshSecret(), QString());
    EXPECT_TRUE(h.editor().sshSecretChanged());
    EXPECT_FALSE(h.editor().dbPasswordChanged());

    // A cancelled panel changes nothing.
    h.type("passphraseField", QStringLiteral("phrase"));
    h.sheet->setKeyChooser([](const QString &) { return std::optional<QString>(); });
    h.click("changeKeyButton");
    EXPECT_EQ(h.field("keyPathField")->text(), key);
    EXPECT_EQ(h.editor().sshSecret(), QStringLiteral("phrase"));

    // A path longer than the field shows its start, where it says which folder, and its
    // end, the file's own name, shortened in between.
    const QString deep = h.folder.filePath(QStringLiteral("keys-of-the-deployment-machines/") + QString(60, u'k'));
    QDir().mkpath(QFileInfo(deep).path());
    QFile(deep).open(QIODevice::WriteOnly);
    h.sheet->setKeyChooser([&](const QString &) { return std::optional<QString>(deep); });
    h.click("changeKeyButton");
    QLineEdit *path = h.field("keyPathField");
    ASSERT_EQ(path->text(), deep);
    ASSERT_GT(path->fontMetrics().horizontalAdvance(deep), path->width()) << "the test needs a path wider than the field";
    EXPECT_LE(path->inputMethodQuery(Qt::ImCursorRectangle).toRect().left(), path->contentsRect().left() + 4) << "the field shows the end of the path";
    const QString shownPath = static_cast<PathField *>(path)->shownText();
    EXPECT_TRUE(shownPath.startsWith(h.folder.path().left(8))) << shownPath.toStdString();
    EXPECT_TRUE(shownPath.endsWith(QString(8, u'k'))) << shownPath.toStdString();
    EXPECT_TRUE(shownPath.contains(QChar(0x2026))) << shownPath.toStdString();
    EXPECT_LE(path->fontMetrics().horizontalAdvance(shownPath), path->contentsRect().width());

    // Remove returns to the agent with nothing left.
    h.click("removeKeyButton");
    EXPECT_EQ(h.picker("sshAuthPicker")->currentText(), QStringLiteral("SSH agent"));
    EXPECT_EQ(h.editor().ssh().keyPath, QString());
    EXPECT_EQ(h.editor().sshSecret(), QString());
    EXPECT_FALSE(h.shown(h.field("passphraseField")));

    // Password → key → password: the secret is empty both times.
    h.pick("sshAuthPicker", QStringLiteral("Password"));
    h.type("sshPasswordField", QStringLiteral("again"));
    h.pick("sshAuthPicker", QStringLiteral("Private key"));
    EXPECT_EQ(h.editor().sshSecret(), QString());
    h.pick("sshAuthPicker", QStringLiteral("Password"));
    EXPECT_EQ(h.field("sshPasswordField")->text(), QString());

    // Off: the rows and the test button hide, and the record carries no SSH settings.
    h.check("sshToggle", false);
    EXPECT_FALSE(h.shown(h.button("testSSHButton")));
    EXPECT_FALSE(h.editor().effectiveConfig().ssh.has_value());
    EXPECT_EQ(h.editor().ssh().host, QStringLiteral("bastion"));
}

TEST(ConnectionSheetTest, KeyFileProblemsShowInOrangeAndBlockTheSSHTest)
{
    SheetHarness h;
    const QString folderPath = h.folder.filePath(QStringLiteral("keys"));
    QDir().mkpath(folderPath);
    const struct {
        const char *name;
        QString path;
        QString problem;
    } cases[] = {
        {"empty", QString(), QStringLiteral("Choose the SSH private key file for this connection.")},
        {"relative", QStringLiteral("keys/id"), QStringLiteral("Choose a key file or enter its full path.")},
        {"folder", folderPath,
         QStringLiteral("The SSH key file is missing or unreadable. Choose it again using Change….")},
    };
    h.openNew();
    h.check("sshToggle", true);
    h.type("sshHostField", QStringLiteral("bastion"));
    h.pick("sshAuthPicker", QStringLiteral("Private key"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        h.type("keyPathField", c.path);
        EXPECT_TRUE(h.shown(h.label("keyIssueNote")));
        EXPECT_EQ(h.label("keyIssueNote")->text(), c.problem);
        EXPECT_FALSE(h.button("testSSHButton")->isEnabled());
    }
    EXPECT_GE(viewtest::symbolInk(h.label("keyIssueSymbol")->pixmap().toImage(), SystemColors::orange()).share, 0.9)
        << "an orange warning";
}

// ---- tests from the sheet

TEST(ConnectionSheetTest, TestConnectionShowsTheServerForASQLiteFile)
{
    SheetHarness h;
    ConnectionConfig config(QStringLiteral("file"), DatabaseKind::sqlite);
    config.filePath = sqliteFile(h.folder, QStringLiteral("t.sqlite"));
    h.open(config);
    h.click("testButton");
    ASSERT_TRUE(waitUntil([&] { return h.shown(h.label("statusText")); }));
    EXPECT_TRUE(h.label("statusText")->text().startsWith(QStringLiteral("Connected · SQLite")))
        << h.label("statusText")->text().toStdString();
    const QImage check = h.label("statusSymbol")->pixmap().toImage();
    EXPECT_GE(viewtest::symbolInk(check, QColor(0x28, 0xA7, 0x45)).share, 0.9) << "the check is as green as its line";
    EXPECT_TRUE(h.button("testButton")->isEnabled());
    EXPECT_FALSE(h.shown(h.button("stopButton")));
    // The check mark stands beside its line, not above it in a taller status row.
    QStringList problems;
    EXPECT_TRUE(QTest::qWaitFor([&] {
        problems = layoutProblems(h.sheet.get());
        return problems.isEmpty();
    })) << problems.join(QLatin1Char('\n')).toStdString();
}

// A server's message of several lines reads as a paragraph: libpq indents its advice
// with a tab, which the status line does not keep.
TEST(ConnectionSheetTest, AFailedTestShowsTheServersLinesWithoutTheirIndent)
{
    SheetHarness h;
    ConnectionConfig config(QStringLiteral("closed"), DatabaseKind::postgres);
    config.host = QStringLiteral("127.0.0.1");
    config.port = TcpRelay::unusedPort();
    config.user = QStringLiteral("nobody");
    h.open(config);
    h.click("testButton");
    ASSERT_TRUE(waitUntil([&] { return h.shown(h.label("statusText")); }, 30000));
    const QStringList lines = h.label("statusText")->text().split(u'\n');
    ASSERT_GE(lines.size(), 2) << "libpq gives its advice on a line of its own";
    for (const QString &line : lines)
        EXPECT_FALSE(!line.isEmpty() && line.front().isSpace()) << line.toStdString();
}

TEST(ConnectionSheetTest, AnUnknownHostKeyOffersTrustAndAChangedOneDoesNot)
{
    const auto ssh = sshServer();
    MARLOX_REQUIRE_SERVICE(ssh, "MARLOX_TEST_SSH");
    SheetHarness h;
    QFile(h.folder.filePath(QStringLiteral("known_hosts"))).open(QIODevice::WriteOnly);
    h.openNew();
    h.fillTunnel(*ssh);
    h.click("testSSHButton");
    EXPECT_TRUE(h.shown(h.button("stopButton")));
    ASSERT_TRUE(waitUntil([&] { return h.shown(h.button("trustButton")); }, 30000));
    EXPECT_TRUE(h.label("fingerprintLabel")->text().contains(QStringLiteral("SHA256:")));

    h.click("trustButton");
    ASSERT_TRUE(waitUntil([&] { return h.shown(h.label("statusText")); }, 30000));
    EXPECT_EQ(h.label("statusText")->text(),
              QStringLiteral("SSH authenticated · Private key: ") + ssh->keyFile);

    // The same server under a name whose key on file is another one.
    QFile knownHosts(h.folder.filePath(QStringLiteral("known_hosts")));
    ASSERT_TRUE(knownHosts.open(QIODevice::ReadOnly));
    const QByteArray trusted = knownHosts.readAll();
    knownHosts.close();
    const QByteArray otherKey = "AAAAC3NzaC1lZDI1NTE5AAAAIOJjXbwLqNnF6ZzW7cXqRRfz0XaZ5GgXGk1n3Yw2x1kU";
    const QByteArray changed = QStringLiteral("[%1]:%2 ssh-ed25519 ").arg(ssh->host).arg(ssh->port).toUtf8() + otherKey + '\n';
    ASSERT_TRUE(knownHosts.open(QIODevice::WriteOnly | QIODevice::Truncate));
    knownHosts.write(changed);
    knownHosts.close();
    h.click("testSSHButton");
    ASSERT_TRUE(waitUntil([&] { return h.shown(h.label("statusText")); }, 30000));
    EXPECT_TRUE(h.label("statusText")->text().contains(QStringLiteral("REMOTE HOST IDENTIFICATION HAS CHANGED")));
    EXPECT_FALSE(h.shown(h.button("trustButton")));
    ASSERT_TRUE(knownHosts.open(QIODevice::ReadOnly));
    EXPECT_EQ(knownHosts.readAll(), changed);
    Q_UNUSED(trusted);
}

// ---- creating connections that open and run

TEST(ConnectionSheetTest, ACreatedConnectionOpensAndRunsAStatement)
{
    const auto pg = postgresServer();
    const auto maria = mysqlServer();
    const auto ssh = sshServer();
    MARLOX_REQUIRE_SERVICE(pg, "MARLOX_TEST_PG");
    MARLOX_REQUIRE_SERVICE(maria, "MARLOX_TEST_MYSQL");
    MARLOX_REQUIRE_SERVICE(ssh, "MARLOX_TEST_SSH");
    MARLOX_REQUIRE_SERVICE(secretServiceAvailable(), "MARLOX_TEST_SECRETS");

    struct Server {
        const char *name;
        QString engine;
        QString host;
        int port;
        QString user;
        QString password;
        QString database;
        QString ssl;
        QString caFile;
        bool throughSSH;
    };
    const Server cases[] = {
        {"PostgreSQL verify-full", QStringLiteral("PostgreSQL"), pg->host, pg->port, pg->user, pg->password,
         pg->database, QStringLiteral("verify-full"), pg->caFile, false},
        {"MariaDB verify-full", QStringLiteral("MySQL / MariaDB"), maria->host, maria->port, maria->user,
         maria->password, maria->database, QStringLiteral("verify-full"), maria->caFile, false},
        {"PostgreSQL through the test sshd", QStringLiteral("PostgreSQL"), pg->host, pg->port, pg->user, pg->password,
         pg->database, QStringLiteral("require"), QString(), true},
    };
    for (const Server &c : cases) {
        SCOPED_TRACE(c.name);
        SheetHarness h;
        h.openNew();
        h.type("nameField", QString::fromLatin1(c.name));
        h.pick("typePicker", c.engine);
        h.type("hostField", c.host);
        h.type("portField", QString::number(c.port));
        h.type("databaseField", c.database);
        h.type("userField", c.user);
        h.type("passwordField", c.password);
        h.pick("sslPicker", c.ssl);
        if (!c.caFile.isEmpty()) {
            h.sheet->setCertificateChooser([&](const QString &) { return std::optional<QString>(c.caFile); });
            h.click("chooseCertButton");
        }
        if (c.throughSSH) {
            h.check("sshToggle", true);
            h.type("sshHostField", ssh->host);
            h.type("sshPortField", QString::number(ssh->port));
            h.type("sshUserField", ssh->user);
            h.pick("sshAuthPicker", QStringLiteral("Password"));
            h.type("sshPasswordField", ssh->password);
        }
        h.click("saveButton");
        ASSERT_TRUE(waitUntil([&] { return !h.sheet->isVisible(); }));

        ASSERT_EQ(h.app.configs().size(), 1);
        const ConnectionConfig saved = h.app.configs().constFirst();
        EXPECT_EQ(h.store.loadConnections().constFirst(), saved);
        EXPECT_EQ(h.app.selectedConnectionID(), saved.id);
        EXPECT_EQ(Keychain::get(keychainAccount(saved.id, ConnectionSecret::dbPassword)), c.password);
        Session *session = h.app.session(saved.id);
        const auto settled = [&] {
            return session->state().is(SessionState::connected) || session->state().is(SessionState::failed);
        };
        ASSERT_TRUE(waitUntil(settled, 30000));
        if (c.throughSSH) {
            // The new connection connected at once against ssh's own known-hosts file,
            // which ssh finds through the password database, not the test's home, and
            // which does not know the test server. Opened again, as from the rail,
            // against the test server's file.
            session->setKnownHostsFile(ssh->knownHostsFile);
            runTask(session->connect());
        }
        ASSERT_TRUE(session->state().is(SessionState::connected)) << session->state().message().toStdString();
        const QList<QueryResult> results = runStatement(session, QStringLiteral("SELECT 40 + 2"));
        ASSERT_EQ(results.size(), 1);
        ASSERT_FALSE(results.constFirst().error);
        EXPECT_EQ(results.constFirst().rows.value(0, 0), QStringLiteral("42"));
    }
}

TEST(ConnectionSheetTest, ACreatedSQLiteConnectionOpensAndRunsAStatement)
{
    SheetHarness h;
    const QString file = sqliteFile(h.folder, QStringLiteral("shop.sqlite"));
    h.openNew();
    h.pick("typePicker", QStringLiteral("SQLite"));
    h.sheet->setFileChooser([&](const QString &) { return std::optional<QString>(file); });
    h.click("chooseFileButton");
    h.click("saveButton");
    ASSERT_TRUE(waitUntil([&] { return !h.sheet->isVisible(); }));
    ASSERT_EQ(h.app.configs().size(), 1);
    EXPECT_EQ(h.app.configs().constFirst().name, QStringLiteral("shop"));
    Session *session = h.app.session(h.app.configs().constFirst().id);
    ASSERT_TRUE(waitUntil([&] { return session->state().is(SessionState::connected); }));
    const QList<QueryResult> results = runStatement(session, QStringLiteral("SELECT 40 + 2"));
    ASSERT_EQ(results.size(), 1);
    EXPECT_EQ(results.constFirst().rows.value(0, 0), QStringLiteral("42"));
}

namespace {

// Fills a new PostgreSQL connection with a password over `window` and clicks Create.
void createWithPassword(SheetHarness &h, QWidget &window, const QString &password)
{
    openOverWindow(h, window, QSize(1280, 820), ConnectionConfig(QString(), DatabaseKind::postgres));
    if (::testing::Test::HasFatalFailure())
        return;
    h.type("nameField", QStringLiteral("Local PG"));
    h.type("hostField", QStringLiteral("127.0.0.1"));
    h.type("databaseField", QStringLiteral("orders"));
    h.type("passwordField", password);
    h.click("saveButton");
    ASSERT_TRUE(waitUntil([&] { return !h.sheet->isVisible(); })) << "the saved connection's sheet closes";
}

// The visible box of that name over `window`, once it shows.
QMessageBox *boxOver(QWidget &window, const QString &name, int timeoutMs = 2000)
{
    QMessageBox *found = nullptr;
    // No box within the time is an answer too, not a failure.
    static_cast<void>(QTest::qWaitFor([&] {
        for (QMessageBox *box : window.findChildren<QMessageBox *>(name))
            found = box->isVisible() ? box : found;
        return found != nullptr;
    }, timeoutMs));
    return found;
}

} // namespace

// A connection is saved whether or not the keyring keeps its password: the sheet closes
// either way. Without a Secret Service the user is told, in words, that the password was
// not kept, what is missing and what to do; with one, nothing is said.
TEST(ConnectionSheetTest, SavingWithoutAKeyringClosesTheSheetAndSaysWhatIsMissing)
{
    if (inChildWithoutKeyring()) {
        QWidget window;
        SheetHarness h;
        createWithPassword(h, window, QStringLiteral("kept-nowhere"));
        if (HasFatalFailure())
            return;
        ASSERT_EQ(h.app.configs().size(), 1);
        EXPECT_EQ(h.store.loadConnections().size(), 1);
        EXPECT_EQ(h.app.selectedConnectionID(), h.app.configs().constFirst().id) << "a new connection opens";
        QMessageBox *told = boxOver(window, QStringLiteral("passwordNotSaved"));
        ASSERT_TRUE(told);
        EXPECT_EQ(told->text(), QStringLiteral("\u201cLocal PG\u201d was saved without its password."));
        const QString why = told->informativeText();
        EXPECT_TRUE(why.startsWith(QStringLiteral("No system keyring is running"))) << why.toStdString();
        EXPECT_TRUE(why.contains(QStringLiteral("Start a Secret Service keyring"))) << why.toStdString();
        EXPECT_TRUE(why.contains(QStringLiteral("\n\nKeychain error "))) << why.toStdString();
        EXPECT_FALSE(why.contains(QStringLiteral("kept-nowhere")));
        return;
    }
    rerunWithoutKeyring();

    MARLOX_REQUIRE_SERVICE(secretServiceAvailable(), "MARLOX_TEST_SECRETS");
    QWidget window;
    SheetHarness h;
    createWithPassword(h, window, QStringLiteral("kept-in-the-keyring"));
    if (HasFatalFailure())
        return;
    ASSERT_EQ(h.app.configs().size(), 1);
    EXPECT_EQ(Keychain::get(keychainAccount(h.app.configs().constFirst().id, ConnectionSecret::dbPassword)),
              QStringLiteral("kept-in-the-keyring"));
    EXPECT_FALSE(boxOver(window, QStringLiteral("passwordNotSaved"), 300));
}

TEST(ConnectionSheetTest, CancelAndEscapeCloseWithoutSaving)
{
    SheetHarness h;
    ConnectionConfig config(QStringLiteral("file"), DatabaseKind::sqlite);
    config.filePath = sqliteFile(h.folder, QStringLiteral("c.sqlite"));
    h.open(config);
    h.type("nameField", QStringLiteral("changed"));
    h.click("cancelButton");
    EXPECT_FALSE(h.sheet->isVisible());
    h.open(config);
    h.type("nameField", QStringLiteral("changed"));
    QTest::keyClick(h.field("nameField"), Qt::Key_Escape);
    EXPECT_FALSE(h.sheet->isVisible());
    EXPECT_TRUE(h.app.configs().isEmpty());
}

// On the dark desktop the sheet's fields showed only a fill a shade darker than the sheet,
// about 1.25:1, and no edge; on the light one their edges stood under 2:1. Every field of
// the form stands out from the sheet at 3:1 on both of the tour's desktops.
TEST(ConnectionSheetTest, ItsFieldsStandOutOnBothDesktops)
{
    const viewtest::TourDesktop desktop;
    for (const auto &[appearance, palette] : viewtest::tourPalettes()) {
        SCOPED_TRACE(appearance);
        desktop.use(palette);
        SheetHarness h;
        ConnectionSheet &sheet = h.openNew(DatabaseKind::postgres);
        ASSERT_TRUE(waitForSettledLayout(&sheet));
        int measured = 0;
        for (QLineEdit *field : sheet.findChildren<QLineEdit *>()) {
            if (!field->isVisible() || !field->hasFrame() || !field->isEnabled())
                continue;
            SCOPED_TRACE(field->placeholderText().toStdString());
            EXPECT_GE(viewtest::edgeContrast(*field), 3.0);
            ++measured;
        }
        EXPECT_GE(measured, 4) << "host, port, database, user and password";
        EXPECT_EQ(layoutProblems(&sheet).filter(QStringLiteral("field edge")), QStringList());
    }
}

TEST(ConnectionSheetTest, TheSheetOpensWithItsFirstFieldTakingTheKeys)
{
    const auto pg = postgresServer();
    MARLOX_REQUIRE_SERVICE(pg, "MARLOX_TEST_PG");
    SheetHarness h;
    h.openNew();
    h.sheet->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(h.sheet.get()));
    EXPECT_EQ(QApplication::focusWidget(), h.field("pasteField")) << "a new connection starts at its connection string";
    const QString url = QStringLiteral("postgresql://%1@%2:%3/%4").arg(pg->user, pg->host).arg(pg->port).arg(pg->database);
    QTest::keyClicks(QApplication::focusWidget(), url);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(h.field("hostField")->text(), pg->host);
    EXPECT_EQ(h.field("portField")->text(), QString::number(pg->port));

    // An edit starts at the name.
    ConnectionConfig config = postgresConfig(*pg);
    config.name = QStringLiteral("reports");
    h.open(config);
    h.sheet->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(h.sheet.get()));
    EXPECT_EQ(QApplication::focusWidget(), h.field("nameField"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral(" 2"));
    EXPECT_EQ(h.editor().config().name, QStringLiteral("reports 2"));
}

