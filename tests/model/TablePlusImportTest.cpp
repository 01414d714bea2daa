#include "model/TablePlusImport.h"
#include "support/ConnectionExports.h"
#include "support/HostileConnectionLists.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace marlox;
using namespace marlox::test;
using ImportError = TablePlusImport::ImportError;
using Candidate = TablePlusImport::Candidate;

namespace {

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

std::optional<ImportError> failureOf(QByteArrayView data, const std::optional<QString> &password)
{
    try {
        TablePlusImport::parse(data, {}, password);
    } catch (const TablePlusImport::Failure &failure) {
        return failure.error;
    }
    return std::nullopt;
}

QList<Candidate> parseJson(const QJsonValue &root, const QHash<QString, QString> &groups = {})
{
    const QByteArray bytes = root.isArray() ? QJsonDocument(root.toArray()).toJson() : QJsonDocument(root.toObject()).toJson();
    return TablePlusImport::parse(bytes, groups, std::nullopt);
}

Candidate single(const QJsonObject &entry)
{
    const QList<Candidate> candidates = parseJson(QJsonArray{entry});
    EXPECT_EQ(candidates.size(), 1);
    return candidates.value(0);
}

const QJsonArray kTwoConnections{
    QJsonObject{{"ID", "A1"},
                {"ConnectionName", "Orders"},
                {"Driver", "PostgreSQL"},
                {"DatabaseHost", "db.example.com"},
                {"DatabasePort", "6543"},
                {"DatabaseName", "orders"},
                {"DatabaseUser", "app"},
                {"DatabasePassword", "s3cret"},
                {"Enviroment", "production"},
                {"isReadOnly", true},
                {"tLSMode", "2"}},
    QJsonObject{{"ConnectionName", "Local file"}, {"Driver", "SQLite"}, {"DatabasePath", "/data/app.db"}},
};

} // namespace

// The published vectors of the protected format's password variant. Their plaintext
// field is hex; where the list writes a non-hex text ("a", a Chinese sentence), the
// ciphertext holds what the reference generator made of it: no bytes, and two zero bytes.
TEST(TablePlusExportCipher, PublishedPasswordVectorsDecrypt)
{
    struct Vector {
        const char *title;
        QString password;
        QByteArray plaintext;
        const char *ciphertext;
    };
    const Vector vectors[] = {
        {"all fields empty or zero", QString(), QByteArray(),
         "03010000 00000000 00000000 00000000 00000000 00000000 00000000 00000000 0000e73c 3a20a905 8bbd1622 2b2d52f3 "
         "94ebe0f2 90c2290c 3b4ce61e e9b7b73f 593ef584 c5053156 1822bf00 567c2838 f546"},
        {"one byte", QStringLiteral("thepassword"), QByteArray(),
         "03010001 02030405 06070102 03040506 07080203 04050607 08090a0b 0c0d0e0f 0001de17 cb07d089 c061385c 20fd3d47 "
         "74c717ba fac9d70f ce79f56a 6f65c1a7 cd790b15 6b8aef33 6227a442 3ce79ae5 abce"},
        {"exactly one block", QStringLiteral("thepassword"), hex("0123456789abcdef"),
         "03010102 03040506 07000203 04050607 08010304 05060708 090a0b0c 0d0e0f00 01020e43 7fe80930 9c03fd53 a475131e "
         "9a1978b8 eaef576f 60adb8ce 2320849b a32d7429 00438ba8 97d22210 c76c35c8 49df"},
        {"more than one block", QStringLiteral("thepassword"), hex("0123456789abcdef 01234567"),
         "03010203 04050607 00010304 05060708 01020405 06070809 0a0b0c0d 0e0f0001 0203e01b bda5df2c a8adace3 8f6c588d "
         "291e03f9 51b78d34 17bc2816 581dc6b7 67f1a2e5 7597512b 18e1638f 21235fa5 928c"},
        {"multibyte password and text", QStringLiteral("中文密码"), hex("0000"),
         "03010304 05060700 01020405 06070801 02030506 0708090a 0b0c0d0e 0f000102 030407f1 a50eef3f 48ad4638 56d79751 "
         "e604d107 e6e3cf01 01f29287 67083c95 16d94982 d9fdd5a8 1b2b369c da9d781a 43a3"},
    };
    for (const Vector &vector : vectors) {
        SCOPED_TRACE(vector.title);
        EXPECT_EQ(TablePlusImport::decrypt(hex(vector.ciphertext), vector.password).toHex(), vector.plaintext.toHex());
    }
}

TEST(TablePlusExportCipher, OurEncryptorMatchesThePublishedLayout)
{
    const ExportSalts salts{hex("0203040506070001"), hex("0304050607080102"), hex("0405060708090a0b0c0d0e0f00010203")};
    EXPECT_EQ(encryptExport(hex("0123456789abcdef 01234567"), QStringLiteral("thepassword"), salts).toHex(),
              hex("03010203 04050607 00010304 05060708 01020405 06070809 0a0b0c0d 0e0f0001 0203e01b bda5df2c a8adace3 "
                  "8f6c588d 291e03f9 51b78d34 17bc2816 581dc6b7 67f1a2e5 7597512b 18e1638f 21235fa5 928c")
                  .toHex());
}

TEST(TablePlusImportParse, LayoutSizeAndPasswordFailures)
{
    const QString password = QStringLiteral("correct horse");
    const ExportSalts salts{hex("0001020304050607"), hex("0102030405060708"), hex("02030405060708090a0b0c0d0e0f0001")};
    const QByteArray empty = encryptExport(QByteArray(), password, salts); // one block of padding: 82 bytes
    ASSERT_EQ(empty.size(), 82);
    QByteArray damaged = encryptExport(QJsonDocument(kTwoConnections).toJson(), password);
    damaged[40] = char(damaged[40] ^ 0x01);
    // A valid tag over a block (bytes 34 to 49) that deciphers to no valid padding: fixed
    // salts, so that the garbled block is the same on every run.
    QByteArray badPadding = empty.left(empty.size() - 32);
    badPadding[45] = char(badPadding[45] ^ 0x5a);
    badPadding = sealExport(badPadding, password);

    struct Case {
        const char *title;
        QByteArray data;
        std::optional<QString> password;
        std::optional<ImportError> expected;
    };
    const Case cases[] = {
        {"no password", empty, std::nullopt, ImportError::passwordRequired},
        {"empty password", empty, QString(), ImportError::passwordRequired},
        {"81 bytes", empty.left(81), password, ImportError::invalidFile},
        {"83 bytes", empty + '\0', password, ImportError::invalidFile},
        {"82 bytes, wrong password", empty, QStringLiteral("wrong"), ImportError::authenticationFailed},
        {"82 bytes, right password: an empty text is no list", empty, password, ImportError::invalidFile},
        {"one bit changed in the ciphertext", damaged, password, ImportError::authenticationFailed},
        {"right tag, broken padding", badPadding, password, ImportError::authenticationFailed},
        {"neither property list nor JSON", QByteArray("hello"), std::nullopt, ImportError::invalidFile},
        {"JSON without a list", QByteArray(R"({"connections": 3})"), std::nullopt, ImportError::invalidFile},
        {"a list of texts", QByteArray(R"(["a"])"), std::nullopt, ImportError::invalidFile},
        {"an empty list is no error", QByteArray("[]"), std::nullopt, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(failureOf(c.data, c.password), c.expected);
    }
}

TEST(TablePlusImportParse, SixteenMebibytesAreReadOneByteMoreIsRefused)
{
    const QByteArray entry = R"([{"Driver": "MySQL"}])";
    QByteArray exact = entry;
    exact.insert(1, QByteArray(TablePlusImport::maxExportSize - entry.size(), ' '));
    ASSERT_EQ(exact.size(), 16 * 1024 * 1024);
    EXPECT_EQ(TablePlusImport::parse(exact, {}, std::nullopt).size(), 1);
    EXPECT_EQ(failureOf(exact + ' ', std::nullopt), ImportError::invalidFile);
    // Protected or not: the size decides first.
    EXPECT_EQ(failureOf(QByteArray("\x03\x01") + exact, std::nullopt), ImportError::invalidFile);
}

// A list may name at most maxEntries connections, in every form; longer ones are refused
// before their entries are read, with a message that says why.
TEST(TablePlusImportParse, LongListsAreRefusedInEveryForm)
{
    const qsizetype most = TablePlusImport::maxEntries;
    EXPECT_EQ(TablePlusImport::parse(jsonOfEmptyObjects(1 + 3 * most), {}, std::nullopt).size(), most);
    EXPECT_EQ(TablePlusImport::parse(xmlOfEmptyDictionaries(most), {}, std::nullopt).size(), most);
    EXPECT_EQ(TablePlusImport::parse(binaryOfOneSharedDictionary(most), {}, std::nullopt).size(), most);

    const QByteArray longJson = jsonOfEmptyObjects(1 + 3 * (most + 1));
    const struct {
        const char *title;
        QByteArray data;
        std::optional<ImportError> expected;
    } cases[] = {
        {"JSON list", longJson, ImportError::tooManyConnections},
        {"JSON list under connections", "{\"connections\": " + longJson + "}", ImportError::tooManyConnections},
        {"XML list", xmlOfEmptyDictionaries(most + 1), ImportError::tooManyConnections},
        {"binary list", binaryOfOneSharedDictionary(most + 1), ImportError::tooManyConnections},
        // One entry holding a million empty lists is no list of connections either.
        {"JSON entry of nested lists", "[{\"a\": [" + QByteArray("[],").repeated(1000000) + "[]]}]",
         ImportError::invalidFile},
        {"JSON lists elsewhere do not count", "[{\"a\": [" + QByteArray("1,").repeated(20000) + "1]}]", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(failureOf(c.data, std::nullopt), c.expected);
    }
    EXPECT_EQ(TablePlusImport::description(ImportError::tooManyConnections),
              "This file lists more than 10,000 connections, more than Tovarin imports at once. Export fewer "
              "connections and try again.");
}

// The hostile lists of the full 16 MB, the JSON one protected as an export is: each is
// refused (their time and memory are measured by the connection-import benchmark).
TEST(TablePlusImportParse, SixteenMegabyteListsOfMillionsOfEntriesAreRefused)
{
    const QString password = QStringLiteral("pw");
    const qsizetype limit = TablePlusImport::maxExportSize;
    const QByteArray protectedJson = encryptExport(jsonOfEmptyObjects(limit - 200), password);
    ASSERT_LE(protectedJson.size(), limit);
    const QByteArray xml = xmlOfEmptyDictionaries((limit - 200) / 7);
    const QByteArray binary = binaryOfOneSharedDictionary(limit - 200);
    ASSERT_LE(xml.size(), limit);
    ASSERT_LE(binary.size(), limit);
    EXPECT_EQ(failureOf(protectedJson, password), ImportError::tooManyConnections);
    EXPECT_EQ(failureOf(xml, std::nullopt), ImportError::tooManyConnections);
    EXPECT_EQ(failureOf(binary, std::nullopt), ImportError::tooManyConnections);
}

// The same list through JSON, both property-list forms and the protected form of each.
TEST(TablePlusImportParse, EveryListFormReadsTheSameCandidates)
{
    const QList<Candidate> expected = parseJson(kTwoConnections);
    ASSERT_EQ(expected.size(), 2);
    const QString password = QStringLiteral("pässword");
    const struct {
        const char *title;
        QByteArray list;
    } forms[] = {
        {"JSON object", QJsonDocument(QJsonObject{{"connections", kTwoConnections}}).toJson()},
        {"XML property list", plistExport(kTwoConnections, PlistFormat::xml)},
        {"binary property list", plistExport(kTwoConnections, PlistFormat::binary)},
        {"XML dictionary", plistExport(QJsonObject{{"Connections", kTwoConnections}}, PlistFormat::xml)},
    };
    const auto withoutIds = [](QList<Candidate> candidates) {
        for (Candidate &candidate : candidates)
            candidate.config.id = QUuid();
        return candidates;
    };
    for (const auto &form : forms) {
        SCOPED_TRACE(form.title);
        EXPECT_EQ(withoutIds(TablePlusImport::parse(form.list, {}, std::nullopt)), withoutIds(expected));
        const QByteArray locked = encryptExport(form.list, password);
        EXPECT_EQ(withoutIds(TablePlusImport::parse(locked, {}, password)), withoutIds(expected));
    }
    const QByteArray lockedJson = encryptExport(QJsonDocument(kTwoConnections).toJson(), password);
    EXPECT_EQ(withoutIds(TablePlusImport::parse(lockedJson, {}, password)), withoutIds(expected));
}

TEST(TablePlusImportMapping, ServerEntry)
{
    const Candidate orders = parseJson(kTwoConnections).at(0);
    EXPECT_EQ(orders.id, QStringLiteral("A1"));
    EXPECT_EQ(orders.driver, QStringLiteral("PostgreSQL"));
    EXPECT_TRUE(orders.include);
    EXPECT_EQ(orders.note, std::nullopt);
    EXPECT_EQ(orders.databasePassword, QStringLiteral("s3cret"));
    const ConnectionConfig &config = orders.config;
    EXPECT_EQ(config.name, QStringLiteral("Orders"));
    EXPECT_EQ(config.kind, DatabaseKind::postgres);
    EXPECT_EQ(config.host, QStringLiteral("db.example.com"));
    EXPECT_EQ(config.port, 6543);
    EXPECT_EQ(config.database, QStringLiteral("orders"));
    EXPECT_EQ(config.user, QStringLiteral("app"));
    EXPECT_EQ(config.sslMode, SSLMode::verifyFull);
    EXPECT_EQ(config.color, EnvironmentColor::red);
    EXPECT_TRUE(config.readOnly);
    EXPECT_FALSE(config.ssh);

    const Candidate file = parseJson(kTwoConnections).at(1);
    EXPECT_EQ(file.id, QStringLiteral("tp-1"));
    EXPECT_EQ(file.config.kind, DatabaseKind::sqlite);
    EXPECT_EQ(file.config.filePath, QStringLiteral("/data/app.db"));
    EXPECT_EQ(file.config.host, QString());
}

TEST(TablePlusImportMapping, EntriesWithoutKeysAreUnsupported)
{
    const QList<Candidate> candidates = parseJson(QJsonArray{QJsonObject{}, QJsonObject{}});
    ASSERT_EQ(candidates.size(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(candidates[i].driver, QStringLiteral("?"));
        EXPECT_EQ(candidates[i].config.name, QStringLiteral("TablePlus %1").arg(i + 1));
        EXPECT_EQ(candidates[i].id, QStringLiteral("tp-%1").arg(i));
        EXPECT_EQ(candidates[i].note, QStringLiteral("? is not supported by Tovarin"));
        EXPECT_FALSE(candidates[i].include);
    }
    const Candidate redis = single({{"Driver", "Redis"}, {"DatabaseHost", "cache"}});
    EXPECT_EQ(redis.note, QStringLiteral("Redis is not supported by Tovarin"));
    EXPECT_EQ(redis.config.host, QStringLiteral("localhost")) << "nothing of the server is taken over";
}

// The server column shows what the file says; an unsupported engine has no defaults of
// its own to fill in, so nothing is made up for it.
TEST(TablePlusImportMapping, TheServerTextIsTheExportedOneForUnsupportedEngines)
{
    const struct {
        const char *name;
        QJsonObject entry;
        QString expected;
    } cases[] = {
        {"redis with host and port", {{"Driver", "Redis"}, {"DatabaseHost", "127.0.0.1"}, {"DatabasePort", "6379"}},
         QStringLiteral("127.0.0.1:6379")},
        {"numbered database", {{"Driver", "Redis"}, {"Host", "cache"}, {"Port", 6380}, {"DatabaseName", "2"}},
         QStringLiteral("cache:6380/2")},
        {"nothing of the server", {{"Driver", "Cassandra"}}, QString()},
        {"postgres default port", {{"Driver", "PostgreSQL"}, {"DatabaseHost", "db"}, {"DatabaseName", "shop"}},
         QStringLiteral("db:5432/shop")},
        {"sqlite file", {{"Driver", "SQLite"}, {"DatabasePath", "/data/app.db"}}, QStringLiteral("/data/app.db")},
        {"tunnel", {{"Driver", "MySQL"}, {"isOverSSH", true}, {"ServerAddress", "jump"}},
         QStringLiteral("localhost:3306/ via ssh")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(single(c.entry).serverText(), c.expected);
    }
}

// SSH secrets belong to a server: a file or an unsupported engine takes none of them
// along, or the import would put them into the keyring for nothing.
TEST(TablePlusImportMapping, OnlyServerEntriesCarrySSHSecrets)
{
    const QJsonObject ssh{{"isOverSSH", true},
                          {"ServerAddress", "bastion"},
                          {"ServerPassword", "ssh-secret"},
                          {"ServerPrivateKeyName", "id_work"}};
    const struct {
        const char *driver;
        bool server;
    } cases[] = {{"SQLite", false}, {"Redis", false}, {"", false}, {"PostgreSQL", true}, {"MongoDB", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.driver);
        QJsonObject entry = ssh;
        entry.insert("Driver", c.driver);
        const Candidate candidate = single(entry);
        EXPECT_EQ(candidate.serverPassword, c.server ? std::optional<QString>("ssh-secret") : std::nullopt);
        EXPECT_EQ(candidate.sshKeyName, c.server ? std::optional<QString>("id_work") : std::nullopt);
        EXPECT_EQ(candidate.config.ssh.has_value(), c.server);
    }
}

TEST(TablePlusImportMapping, DriverNamesToEngines)
{
    const struct {
        const char *driver;
        DatabaseKind kind;
    } cases[] = {
        {"POSTGRESQL", DatabaseKind::postgres}, {"CockroachDB", DatabaseKind::postgres},
        {"Redshift", DatabaseKind::postgres},   {"MariaDB", DatabaseKind::mysql},
        {"MySQL", DatabaseKind::mysql},         {"SQLite", DatabaseKind::sqlite},
        {"MongoDB", DatabaseKind::mongo},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.driver);
        const Candidate candidate = single({{"Driver", c.driver}});
        EXPECT_EQ(candidate.config.kind, c.kind);
        EXPECT_TRUE(candidate.include);
        EXPECT_EQ(candidate.config.port, defaultPort(c.kind));
    }
}

TEST(TablePlusImportMapping, ValueReaders)
{
    // A port stored as a number is read through its decimal text.
    EXPECT_EQ(single({{"Driver", "MySQL"}, {"Port", 3307}}).config.port, 3307);
    EXPECT_EQ(single({{"Driver", "MySQL"}, {"Port", "33a"}}).config.port, 3306);
    // Lower-case key found by the letter-case fallback; an empty text falls through.
    EXPECT_EQ(single({{"Driver", "MySQL"}, {"host", "lower"}}).config.host, QStringLiteral("lower"));
    EXPECT_EQ(single({{"Driver", "MySQL"}, {"DatabaseHost", ""}, {"Host", "second"}}).config.host,
              QStringLiteral("second"));
    // The fallback reads texts only.
    EXPECT_EQ(single({{"Driver", "MySQL"}, {"port", 1234}}).config.port, 3306);
    // Flags: Booleans, numbers and the texts "1" and "true".
    EXPECT_TRUE(single({{"Driver", "MySQL"}, {"isReadOnly", "TRUE"}}).config.readOnly);
    EXPECT_TRUE(single({{"Driver", "MySQL"}, {"ReadOnly", 2}}).config.readOnly);
    EXPECT_FALSE(single({{"Driver", "MySQL"}, {"isReadOnly", "yes"}}).config.readOnly);
    EXPECT_FALSE(single({{"Driver", "MySQL"}, {"isreadonly", true}}).config.readOnly) << "no letter-case fallback";
    // TLS modes.
    EXPECT_EQ(single({{"Driver", "MySQL"}, {"TLSMode", 1}}).config.sslMode, SSLMode::require);
    EXPECT_EQ(single({{"Driver", "MySQL"}, {"SSLMode", "0"}}).config.sslMode, SSLMode::prefer);
    // Environment words.
    EXPECT_EQ(single({{"Driver", "MySQL"}, {"Environment", "PRODUCTION"}}).config.color, EnvironmentColor::red);
    EXPECT_EQ(single({{"Driver", "MySQL"}, {"Environment", "prod"}}).config.color, EnvironmentColor::none);
    EXPECT_EQ(single({{"Driver", "MySQL"}, {"Environment", "Local"}}).config.color, EnvironmentColor::green);
}

TEST(TablePlusImportMapping, FoldersComeFromTheGroupMapThenTheGroupName)
{
    const QHash<QString, QString> groups{{QStringLiteral("g1"), QStringLiteral("Mapped")}};
    EXPECT_EQ(parseJson(QJsonArray{QJsonObject{{"Driver", "MySQL"}, {"GroupID", "g1"}, {"GroupName", "Named"}}}, groups)
                  .at(0)
                  .config.folder,
              QStringLiteral("Mapped"));
    EXPECT_EQ(parseJson(QJsonArray{QJsonObject{{"Driver", "MySQL"}, {"GroupID", "g2"}, {"Group", "Named"}}}, groups)
                  .at(0)
                  .config.folder,
              QStringLiteral("Named"));
}

TEST(TablePlusImportMapping, SSHSettings)
{
    QDir(QDir::homePath()).mkpath(QStringLiteral(".ssh"));
    QFile key(QDir::homePath() + QStringLiteral("/.ssh/id_import"));
    ASSERT_TRUE(key.open(QIODevice::WriteOnly));
    key.close();

    const QJsonObject base{{"Driver", "PostgreSQL"}, {"isOverSSH", true}, {"ServerAddress", "bastion"},
                           {"ServerUser", "ops"}, {"ServerPort", "2222"}, {"ServerPassword", "sshpw"}};
    const auto with = [&](std::initializer_list<std::pair<const char *, QJsonValue>> extra) {
        QJsonObject entry = base;
        for (const auto &[name, value] : extra)
            entry.insert(QLatin1StringView(name), value);
        return single(entry);
    };

    const Candidate password = with({});
    ASSERT_TRUE(password.config.ssh);
    EXPECT_EQ(*password.config.ssh, (SSHConfig{QStringLiteral("bastion"), 2222, QStringLiteral("ops"), SSHAuth::password, {}}));
    EXPECT_EQ(password.serverPassword, QStringLiteral("sshpw"));

    EXPECT_EQ(with({{"isUsePrivateKey", true}}).config.ssh->auth, SSHAuth::agent);

    const Candidate named = with({{"ServerPrivateKey", "id_import"}});
    EXPECT_EQ(named.config.ssh->auth, SSHAuth::keyFile);
    EXPECT_EQ(named.config.ssh->keyPath, QStringLiteral("~/.ssh/id_import"));

    const Candidate missing = with({{"ServerPrivateKeyName", "id_gone"}});
    EXPECT_EQ(missing.config.ssh->auth, SSHAuth::keyFile);
    EXPECT_EQ(missing.config.ssh->keyPath, QString());
    EXPECT_EQ(missing.sshKeyName, QStringLiteral("id_gone"));

    EXPECT_EQ(with({{"ServerPrivateKey", "/keys/deploy"}}).config.ssh->keyPath, QStringLiteral("/keys/deploy"));
    EXPECT_EQ(with({{"ServerPrivateKey", "keys/deploy"}}).config.ssh->keyPath, QString());
    EXPECT_EQ(with({{"ServerPort", "x"}}).config.ssh->port, 22);

    QJsonObject noHost = base;
    noHost.remove(QStringLiteral("ServerAddress"));
    EXPECT_FALSE(single(noHost).config.ssh);
    QJsonObject off = base;
    off.insert(QStringLiteral("isOverSSH"), false);
    EXPECT_FALSE(single(off).config.ssh);
}

TEST(TablePlusImportMapping, MongoDBAddresses)
{
    const Candidate srv = single({{"Driver", "MongoDB"},
                                  {"ConnectionName", "Atlas"},
                                  {"Enviroment", "staging"},
                                  {"DatabasePassword", "mongodb+srv://reader:pa%24s@cluster0.example.net/shop"}});
    EXPECT_TRUE(srv.include);
    EXPECT_EQ(srv.config.name, QStringLiteral("Atlas"));
    EXPECT_EQ(srv.config.kind, DatabaseKind::mongo);
    EXPECT_EQ(srv.config.host, QStringLiteral("cluster0.example.net"));
    EXPECT_EQ(srv.config.user, QStringLiteral("reader"));
    EXPECT_EQ(srv.config.database, QStringLiteral("shop"));
    EXPECT_EQ(srv.config.color, EnvironmentColor::yellow);
    EXPECT_EQ(srv.databasePassword, QStringLiteral("pa$s"));

    // A URL in the host keeps an exported password of its own.
    const Candidate hostURL = single({{"Driver", "MongoDB"},
                                      {"DatabaseHost", "mongodb://u:inurl@h1:27018/app"},
                                      {"DatabasePassword", "exported"}});
    EXPECT_EQ(hostURL.config.host, QStringLiteral("h1"));
    EXPECT_EQ(hostURL.config.port, 27018);
    EXPECT_EQ(hostURL.databasePassword, QStringLiteral("exported"));

    // A host that would change what the address names is not importable.
    for (const char *host : {"evil/admin", "h?authSource=x", "h#x", "u@h", "h x", "h\x01"}) {
        SCOPED_TRACE(host);
        const Candidate bad = single({{"Driver", "MongoDB"}, {"DatabaseHost", host}});
        EXPECT_FALSE(bad.include);
        EXPECT_TRUE(bad.note.has_value());
    }
    EXPECT_TRUE(single({{"Driver", "MongoDB"}, {"DatabaseHost", "a.example,b.example:27018"}}).include);
    EXPECT_TRUE(single({{"Driver", "MySQL"}, {"DatabaseHost", "u@h"}}).include) << "only MongoDB addresses";
}

TEST(TablePlusImportMatches, SameServerAndTunnel)
{
    Candidate candidate = single({{"Driver", "PostgreSQL"}, {"ConnectionName", "A"}, {"DatabaseHost", "h"}});
    ConnectionConfig saved = candidate.config;
    saved.id = QUuid::createUuid();
    saved.folder = QStringLiteral("elsewhere");
    saved.readOnly = true;
    saved.sslMode = SSLMode::disable;
    EXPECT_TRUE(candidate.matches(saved)) << "folder, TLS and read-only take no part";

    ConnectionConfig renamed = saved;
    renamed.name = QStringLiteral("a");
    EXPECT_FALSE(candidate.matches(renamed));

    ConnectionConfig tunnelled = saved;
    tunnelled.ssh = SSHConfig{QStringLiteral("b"), 22, QStringLiteral("u"), SSHAuth::agent, {}};
    EXPECT_FALSE(candidate.matches(tunnelled));
    candidate.config.ssh = SSHConfig{QStringLiteral("b"), 22, QStringLiteral("u"), SSHAuth::password, QStringLiteral("/k")};
    EXPECT_TRUE(candidate.matches(tunnelled)) << "authentication and key path take no part";
    candidate.config.ssh->port = 23;
    EXPECT_FALSE(candidate.matches(tunnelled));
}

// Written by another property-list writer: NUL characters in a key and a text, a nested
// dictionary inside an entry, and integer, real and Boolean values.
TEST(TablePlusImportParse, BinaryPropertyListValuesOfEveryKind)
{
    const QByteArray binary = hex(
        "62706c6973743030a101d702030405060708090a0b0c1112135644726976657254486f7374554e61006d65564e657374656454506f72"
        "74515258526561644f6e6c79554d7953514c536800785178d10d0e5161a20f1010011002110ceb23400400000000000009080a1920"
        "252b32373942484c4e515356585a5d660000000000000101000000000000001400000000000000000000000000000067");
    const QList<Candidate> candidates = TablePlusImport::parse(binary, {}, std::nullopt);
    ASSERT_EQ(candidates.size(), 1);
    EXPECT_EQ(candidates[0].config.kind, DatabaseKind::mysql);
    EXPECT_EQ(candidates[0].config.host, QStringLiteral("h") + QChar(0) + QStringLiteral("x"));
    EXPECT_EQ(candidates[0].config.port, 3307);
    EXPECT_TRUE(candidates[0].config.readOnly);
    EXPECT_EQ(candidates[0].config.name, QStringLiteral("TablePlus 1")) << "the key with a NUL is another key";

    // Cut anywhere, the same bytes are refused, never read past their end.
    for (qsizetype size = 0; size < binary.size(); ++size)
        EXPECT_EQ(failureOf(binary.left(size), std::nullopt), ImportError::invalidFile) << size;
}
