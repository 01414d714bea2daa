#include "model/ConnectionConfig.h"

#include "model/UuidText.h"

#include <QJsonDocument>
#include <QSet>
#include <gtest/gtest.h>

using namespace marlox;

namespace {

std::optional<ConnectionConfig> read(const char *json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray(json), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << json;
    return ConnectionConfig::fromJson(document.object());
}

ConnectionConfig fullRecord()
{
    ConnectionConfig config(QStringLiteral("Prod \"orders\""), DatabaseKind::mysql);
    config.folder = QStringLiteral("Shop");
    config.favorite = true;
    config.color = EnvironmentColor::red;
    config.host = QStringLiteral("db.example.com");
    config.port = 3307;
    config.database = QStringLiteral("orders");
    config.user = QStringLiteral("app");
    config.sslMode = SSLMode::verifyFull;
    config.sslRootCert = QStringLiteral("/etc/ssl/ca.pem");
    config.readOnly = true;
    config.extra = {{QStringLiteral("connect_timeout"), QStringLiteral("5")}, {QStringLiteral("ä"), QString()}};
    config.ssh = SSHConfig{QStringLiteral("bastion"), 2222, QStringLiteral("ops"), SSHAuth::keyFile,
                           QStringLiteral("~/.ssh/id_ed25519")};
    config.supabase = SupabaseConfig{QStringLiteral("abcd"), QStringLiteral("eu-west-1"), SupabaseMode::session,
                                     QString()};
    return config;
}

} // namespace

TEST(ConnectionConfigDefaults, PerEngine)
{
    struct Case {
        DatabaseKind kind;
        const char *host;
        qint64 port;
    };
    const Case cases[] = {{DatabaseKind::postgres, "localhost", 5432},
                          {DatabaseKind::mysql, "localhost", 3306},
                          {DatabaseKind::sqlite, "", 0},
                          {DatabaseKind::mongo, "localhost", 27017}};
    for (const Case &c : cases) {
        const ConnectionConfig config(QStringLiteral("n"), c.kind);
        SCOPED_TRACE(toString(c.kind).toStdString());
        EXPECT_EQ(config.host, QString::fromLatin1(c.host));
        EXPECT_EQ(config.port, c.port);
        EXPECT_EQ(config.sslMode, SSLMode::prefer);
        EXPECT_EQ(config.name, QStringLiteral("n"));
        EXPECT_FALSE(config.id.isNull());
        EXPECT_FALSE(config.ssh || config.supabase || config.readOnly || config.favorite);
    }
    EXPECT_NE(ConnectionConfig().id, ConnectionConfig().id);
}

TEST(ConnectionConfigEnums, RawTextsAndEnvironments)
{
    EXPECT_EQ(toString(SSLMode::verifyFull), QStringLiteral("verify-full"));
    EXPECT_EQ(sslModeFromString(u"verify-full"), SSLMode::verifyFull);
    EXPECT_EQ(sslModeFromString(u"verifyFull"), std::nullopt);
    EXPECT_EQ(sshAuthFromString(u"keyFile"), SSHAuth::keyFile);
    EXPECT_EQ(sshAuthFromString(u"keyfile"), std::nullopt);
    EXPECT_EQ(databaseKindFromString(u"Postgres"), std::nullopt);
    EXPECT_EQ(supabaseModeFromString(u"transaction"), SupabaseMode::transaction);

    const QStringList names{"", "local", "development", "integration", "staging", "production"};
    const QStringList titles{"None", "Local", "Development", "Integration", "Staging", "Production"};
    const QList<EnvironmentColor> colors = allEnvironmentColors();
    ASSERT_EQ(colors.size(), 6);
    for (qsizetype i = 0; i < colors.size(); ++i) {
        EXPECT_EQ(environmentName(colors[i]), names[i]);
        EXPECT_EQ(environmentTitle(colors[i]), titles[i]);
        EXPECT_EQ(environmentColorFromString(toString(colors[i])), colors[i]);
    }
}

TEST(ConnectionConfigText, DisplayName)
{
    ConnectionConfig pg(QString(), DatabaseKind::postgres);
    pg.user = QStringLiteral("app");
    pg.host = QStringLiteral("db1");
    EXPECT_EQ(pg.displayName(), QStringLiteral("app@db1/"));
    pg.user.clear();
    pg.database = QStringLiteral("sales");
    pg.port = 6000;
    EXPECT_EQ(pg.displayName(), QStringLiteral("db1/sales"));
    pg.name = QStringLiteral("  ");
    EXPECT_EQ(pg.displayName(), QStringLiteral("  "));

    ConnectionConfig lite(QString(), DatabaseKind::sqlite);
    EXPECT_EQ(lite.displayName(), QString());
    lite.filePath = QStringLiteral("/data/x.sqlite");
    EXPECT_EQ(lite.displayName(), QStringLiteral("x.sqlite"));
    lite.filePath = QStringLiteral("relative.db");
    EXPECT_EQ(lite.displayName(), QStringLiteral("relative.db"));
    lite.filePath = QStringLiteral("/data/dir/");
    EXPECT_EQ(lite.displayName(), QStringLiteral("dir"));
}

TEST(ConnectionConfigText, ValidationMessage)
{
    auto make = [](DatabaseKind kind, const char *host, const char *database, const char *file,
                   std::optional<const char *> sshHost) {
        ConnectionConfig config(QString(), kind);
        config.host = QString::fromUtf8(host);
        config.database = QString::fromUtf8(database);
        config.filePath = QString::fromUtf8(file);
        if (sshHost)
            config.ssh = SSHConfig{QString::fromUtf8(*sshHost), 22, QString(), SSHAuth::agent, QString()};
        return config;
    };
    struct Case {
        ConnectionConfig config;
        std::optional<QString> expected;
    };
    const Case cases[] = {
        {make(DatabaseKind::sqlite, "", "", "/x.db", ""), std::nullopt}, // no SSH test for SQLite
        {make(DatabaseKind::sqlite, "h", "d", " \n", std::nullopt), QStringLiteral("Choose a database file before saving.")},
        {make(DatabaseKind::postgres, "  ", "d", "", std::nullopt), QStringLiteral("Enter a host before saving.")},
        {make(DatabaseKind::postgres, "h", "\t", "", std::nullopt), QStringLiteral("Enter a database before saving.")},
        {make(DatabaseKind::mysql, "h", "", "", std::nullopt), std::nullopt},
        {make(DatabaseKind::mongo, "a,b", "", "", std::nullopt), std::nullopt},
        {make(DatabaseKind::mysql, "h", "", "", " "), QStringLiteral("Enter an SSH host before saving.")},
        {make(DatabaseKind::postgres, "", "", "", ""), QStringLiteral("Enter a host before saving.")},
        {make(DatabaseKind::postgres, "h", "d", "", "bastion"), std::nullopt},
    };
    for (qsizetype i = 0; i < qsizetype(std::size(cases)); ++i)
        EXPECT_EQ(cases[i].config.validationMessage(), cases[i].expected) << "case " << i;
}

TEST(ConnectionConfigJson, WritesEveryFieldAndOnlyPresentNestedObjects)
{
    ConnectionConfig config(QStringLiteral("x"), DatabaseKind::sqlite);
    const QJsonObject object = config.toJson();
    EXPECT_EQ(object.size(), 15);
    EXPECT_FALSE(object.contains(QStringLiteral("ssh")));
    EXPECT_FALSE(object.contains(QStringLiteral("supabase")));
    EXPECT_TRUE(object.value(QStringLiteral("extra")).isObject());
    EXPECT_TRUE(object.value(QStringLiteral("extra")).toObject().isEmpty());
    EXPECT_EQ(object.value(QStringLiteral("host")).toString(), QString());
    EXPECT_EQ(object.value(QStringLiteral("id")).toString(), uuidText(config.id));
    EXPECT_EQ(object.value(QStringLiteral("id")).toString(), object.value(QStringLiteral("id")).toString().toUpper());

    const QJsonObject full = fullRecord().toJson();
    EXPECT_EQ(full.value(QStringLiteral("sslMode")).toString(), QStringLiteral("verify-full"));
    EXPECT_EQ(full.value(QStringLiteral("ssh")).toObject().keys(),
              QStringList({"auth", "host", "keyPath", "port", "user"}));
    EXPECT_EQ(full.value(QStringLiteral("supabase")).toObject().keys(),
              QStringList({"mode", "poolerHost", "projectRef", "region"}));
}

TEST(ConnectionConfigJson, RoundTripsThroughText)
{
    for (const ConnectionConfig &config : {fullRecord(), ConnectionConfig(QString(), DatabaseKind::mongo)}) {
        const QByteArray text = QJsonDocument(config.toJson()).toJson();
        const auto back = ConnectionConfig::fromJson(QJsonDocument::fromJson(text).object());
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, config);
        EXPECT_EQ(qHash(*back), qHash(config));
    }
}

TEST(ConnectionConfigJson, ReadsMissingAndNullMembersAsDefaults)
{
    const auto empty1 = read("{}");
    const auto empty2 = read("{}");
    ASSERT_TRUE(empty1 && empty2);
    EXPECT_NE(empty1->id, empty2->id);
    EXPECT_EQ(empty1->kind, DatabaseKind::postgres);
    EXPECT_EQ(empty1->host, QStringLiteral("localhost"));
    EXPECT_EQ(empty1->port, 5432);
    EXPECT_EQ(empty1->sslMode, SSLMode::prefer);
    EXPECT_EQ(empty1->name, QString());

    const auto mysql = read(R"({"kind":"mysql"})");
    ASSERT_TRUE(mysql);
    EXPECT_EQ(mysql->kind, DatabaseKind::mysql);
    EXPECT_EQ(mysql->port, 5432); // the stored default, whatever the kind

    const auto nulls = read(R"({"id":null,"name":null,"folder":null,"favorite":null,"color":null,"kind":null,
        "host":null,"port":null,"database":null,"user":null,"sslMode":null,"sslRootCert":null,"filePath":null,
        "readOnly":null,"extra":null,"ssh":null,"supabase":null,"future":[1,2]})");
    ASSERT_TRUE(nulls);
    EXPECT_EQ(nulls->host, QStringLiteral("localhost"));
    EXPECT_FALSE(nulls->ssh);
    EXPECT_FALSE(nulls->supabase);

    const auto lowerId = read(R"({"id":"6f1c2d3e-4a5b-4c6d-8e7f-90a1b2c3d4e5","port":6543.0})");
    ASSERT_TRUE(lowerId);
    EXPECT_EQ(uuidText(lowerId->id), QStringLiteral("6F1C2D3E-4A5B-4C6D-8E7F-90A1B2C3D4E5"));
    EXPECT_EQ(lowerId->port, 6543);
}

TEST(ConnectionConfigJson, RefusesWholeRecordsOnWrongMembers)
{
    const char *const unreadable[] = {
        R"({"kind":"Postgres"})",
        R"({"kind":"mariadb"})",
        R"({"sslMode":"verifyFull"})",
        R"({"color":"purple"})",
        R"({"port":"5432"})",
        R"({"port":5432.5})",
        R"({"port":1e30})",
        R"({"favorite":1})",
        R"({"readOnly":"true"})",
        R"({"name":7})",
        R"({"id":"not-a-uuid"})",
        R"({"id":"{6f1c2d3e-4a5b-4c6d-8e7f-90a1b2c3d4e5}"})",
        R"({"extra":{"a":1}})",
        R"({"extra":["a"]})",
        R"({"ssh":"bastion"})",
        R"({"ssh":{"host":"h","port":22,"user":"u","auth":"agent"}})",
        R"({"ssh":{"host":"h","port":22,"user":"u","auth":"agent","keyPath":null}})",
        R"({"ssh":{"host":"h","port":22,"user":"u","auth":"Agent","keyPath":""}})",
        R"({"supabase":{"projectRef":"p","region":"r","mode":"pooled","poolerHost":""}})",
        R"({"supabase":{"projectRef":"p","region":"r","mode":"direct"}})",
    };
    for (const char *json : unreadable)
        EXPECT_EQ(read(json), std::nullopt) << json;

    const auto ssh = read(R"({"ssh":{"host":"h","port":22,"user":"u","auth":"password","keyPath":""}})");
    ASSERT_TRUE(ssh && ssh->ssh);
    EXPECT_EQ(ssh->ssh->auth, SSHAuth::password);
}

TEST(ConnectionConfigValue, EqualityCoversEveryFieldAndExtraIgnoresOrder)
{
    const ConnectionConfig base = fullRecord();
    ConnectionConfig other = base;
    other.extra.clear();
    other.extra.insert(QStringLiteral("ä"), QString());
    other.extra.insert(QStringLiteral("connect_timeout"), QStringLiteral("5"));
    EXPECT_EQ(other, base);
    EXPECT_EQ(qHash(other), qHash(base));

    QList<ConnectionConfig> variants;
    auto vary = [&](auto change) {
        ConnectionConfig c = base;
        change(c);
        variants.append(c);
    };
    vary([](ConnectionConfig &c) { c.id = QUuid::createUuid(); });
    vary([](ConnectionConfig &c) { c.favorite = false; });
    vary([](ConnectionConfig &c) { c.color = EnvironmentColor::none; });
    vary([](ConnectionConfig &c) { c.port = 3306; });
    vary([](ConnectionConfig &c) { c.readOnly = false; });
    vary([](ConnectionConfig &c) { c.extra.insert(QStringLiteral("srv"), QStringLiteral("true")); });
    vary([](ConnectionConfig &c) { c.ssh.reset(); });
    vary([](ConnectionConfig &c) { c.ssh->port = 22; });
    vary([](ConnectionConfig &c) { c.supabase->mode = SupabaseMode::transaction; });
    vary([](ConnectionConfig &c) { c.supabase.reset(); });
    QSet<ConnectionConfig> set{base};
    for (const ConnectionConfig &variant : variants) {
        EXPECT_NE(variant, base);
        set.insert(variant);
    }
    EXPECT_EQ(set.size(), variants.size() + 1);
}
