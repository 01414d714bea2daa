#include "model/ConnectionString.h"

#include "support/DecimalCommaLocale.h"

#include <gtest/gtest.h>

using namespace marlox;

namespace {

using Extra = QMap<QString, QString>;

// The fields a connection text carries, as one comparable value.
struct Carried {
    DatabaseKind kind;
    QString host;
    qint64 port;
    QString database;
    QString user;
    std::optional<QString> password;
    SSLMode sslMode = SSLMode::prefer;
    QString sslRootCert;
    Extra extra;

    friend bool operator==(const Carried &, const Carried &) = default;
    friend void PrintTo(const Carried &c, std::ostream *out)
    {
        *out << toString(c.kind).toStdString() << " host=" << c.host.toStdString() << " port=" << c.port
             << " db=" << c.database.toStdString() << " user=" << c.user.toStdString()
             << " password=" << (c.password ? c.password->toStdString() : "(none)")
             << " ssl=" << toString(c.sslMode).toStdString() << " ca=" << c.sslRootCert.toStdString() << " extra={";
        for (auto it = c.extra.begin(); it != c.extra.end(); ++it)
            *out << it.key().toStdString() << "=" << it.value().toStdString() << ";";
        *out << "}";
    }
};

Carried carried(const ConnectionConfig &config, const std::optional<QString> &password)
{
    return Carried{config.kind,        config.host,  config.port,    config.database, config.user, password,
                   config.sslMode, config.sslRootCert, config.extra};
}

std::optional<Carried> parsed(const QString &text)
{
    const auto result = ConnectionString::parse(text);
    if (!result)
        return std::nullopt;
    return carried(result->config, result->password);
}

Carried pg(const char *host, qint64 port = 5432)
{
    return Carried{DatabaseKind::postgres, QString::fromUtf8(host), port, {}, {}, std::nullopt};
}

template <typename Change>
Carried with(Carried c, Change change)
{
    change(c);
    return c;
}

} // namespace

TEST(ConnectionStringParse, URLs)
{
    struct Case {
        const char *text;
        std::optional<Carried> expected;
    };
    const Case cases[] = {
        {"  postgresql://app@dbhost/sales \n", with(pg("dbhost"), [](Carried &c) {
             c.user = "app";
             c.database = "sales";
         })},
        {"POSTGRES://h", pg("h")},
        {"oracle://h", std::nullopt},
        {"word", std::nullopt},
        {" \n\t", std::nullopt},
        {"postgres://a@b:pw@host/db", with(pg("host"), [](Carried &c) {
             c.user = "a@b";
             c.password = "pw";
             c.database = "db";
         })},
        {"postgres://u:p:a:ss@h", with(pg("h"), [](Carried &c) {
             c.user = "u";
             c.password = "p:a:ss";
         })},
        {"postgres://us%40er:p%3Aw%2F@h", with(pg("h"), [](Carried &c) {
             c.user = "us@er";
             c.password = "p:w/";
         })},
        {"postgres://u%zz:p%40@h", with(pg("h"), [](Carried &c) {
             c.user = "u%zz";
             c.password = "p@";
         })},
        {"postgres://u:a+b%C3@h", with(pg("h"), [](Carried &c) { // a lone UTF-8 lead byte: undecoded
             c.user = "u";
             c.password = "a+b%C3";
         })},
        {"postgres://u%C3%A9%F0%9F%98%80:@h", with(pg("h"), [](Carried &c) {
             c.user = QString::fromUtf16(u"u\u00e9\U0001F600");
             c.password = "";
         })},
        {"postgres://[::1]:5433/x", with(pg("::1", 5433), [](Carried &c) { c.database = "x"; })},
        {"postgres://[::1]/x", with(pg("::1"), [](Carried &c) { c.database = "x"; })},
        {"postgres://h:abc/x", with(pg("h:abc"), [](Carried &c) { c.database = "x"; })},
        {"postgres://h:/x", with(pg("h:"), [](Carried &c) { c.database = "x"; })},
        {"postgres://h:99999999999999999999", pg("h:99999999999999999999")},
        {"postgres:///x", with(pg("localhost"), [](Carried &c) { c.database = "x"; })},
        {"postgres://h:+5433", pg("h", 5433)},
        {"postgres://h/a%2Fb/c%zz", with(pg("h"), [](Carried &c) { c.database = "a%2Fb/c%zz"; })},
        {"postgres://h/a%2Fb/c", with(pg("h"), [](Carried &c) { c.database = "a/b/c"; })},
        {"mariadb://h", Carried{DatabaseKind::mysql, "h", 3306, {}, {}, std::nullopt}},
        {"mongodb://a,b:27017/db", Carried{DatabaseKind::mongo, "a,b:27017", 27017, "db", {}, std::nullopt}},
        {"mongodb://[::1],[::2]:27018/db", Carried{DatabaseKind::mongo, "[::1],[::2]:27018", 27017, "db", {}, std::nullopt}},
        {"mongodb+srv://cluster/db?srv=false&authSource=admin",
         Carried{DatabaseKind::mongo, "cluster", 0, "db", {}, std::nullopt, SSLMode::prefer, {},
                 Extra{{"srv", "true"}, {"authSource", "admin"}}}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(parsed(QString::fromUtf8(c.text)), c.expected) << c.text;
}

// A port that is no number is kept where the text has it (the host, or nowhere) and
// named, so that the caller can say it was not understood; an empty one is not named.
TEST(ConnectionStringParse, APortThatIsNoNumberIsNamed)
{
    const struct {
        const char *text;
        std::optional<QString> unread;
    } cases[] = {
        {"postgresql://bob@db.example.com:notaport/sales", QStringLiteral("notaport")},
        {"mysql://db:33o6/shop", QStringLiteral("33o6")},
        {"host=db port=fifty dbname=x", QStringLiteral("fifty")},
        {"postgres://h:/x", std::nullopt},
        {"postgres://[::1]/x", std::nullopt},
        {"postgres://h:5433/x", std::nullopt},
        {"mongodb://a,b:27017/db", std::nullopt},
    };
    for (const auto &c : cases) {
        const auto result = ConnectionString::parse(QString::fromUtf8(c.text));
        ASSERT_TRUE(result) << c.text;
        EXPECT_EQ(result->unreadPort, c.unread) << c.text;
    }
}

TEST(ConnectionStringParse, URLQueryItems)
{
    struct Case {
        const char *query;
        SSLMode sslMode;
        const char *rootCert;
        Extra extra;
    };
    const Case cases[] = {
        {"sslmode=require", SSLMode::require, "", {}},
        {"sslmode=REQUIRE", SSLMode::prefer, "", {}},
        {"sslmode=verify-ca", SSLMode::require, "", {}},
        {"sslmode=verify-full", SSLMode::verifyFull, "", {}},
        {"SSLMode=disable", SSLMode::disable, "", {}},
        {"ssl-mode=required", SSLMode::require, "", {}},
        {"sslmode_mysql=verify_identity", SSLMode::verifyFull, "", {}},
        {"ssl-mode=Verify_CA", SSLMode::require, "", {}},
        {"ssl-mode=DISABLED&sslmode=prefer", SSLMode::prefer, "", {}}, // later items win
        {"tls=TRUE", SSLMode::disable, "", {}},
        {"ssl=1", SSLMode::require, "", {}},
        {"tls=true&tlsCAFile=%2Fca%20dir%2Fca.pem", SSLMode::require, "/ca dir/ca.pem", {}},
        {"ssl-ca=/x.pem&sslrootcert=/y.pem", SSLMode::prefer, "/y.pem", {}},
        {"AppName=x%20y", SSLMode::prefer, "", Extra{{"AppName", "x y"}}},
        {"a&&b=&=c&a=1=2", SSLMode::prefer, "", Extra{{"a", "1=2"}, {"b", ""}, {"", "c"}}},
        {"k%20x=v+w", SSLMode::prefer, "", Extra{{"k%20x", "v+w"}}},
    };
    for (const Case &c : cases) {
        const auto result = ConnectionString::parse(QStringLiteral("postgres://h/db?") + QString::fromUtf8(c.query));
        ASSERT_TRUE(result) << c.query;
        EXPECT_EQ(result->config.sslMode, c.sslMode) << c.query;
        EXPECT_EQ(result->config.sslRootCert, QString::fromUtf8(c.rootCert)) << c.query;
        EXPECT_EQ(result->config.extra, c.extra) << c.query;
        EXPECT_EQ(result->config.database, QStringLiteral("db")) << c.query;
    }
}

// A secret in the query is never kept in `extra`, which is stored in the clear: the
// password becomes the connection's password (the one before "@" wins), other secrets
// are dropped.
TEST(ConnectionStringParse, SecretsInTheQueryNeverReachExtra)
{
    struct Case {
        const char *text;
        std::optional<QString> password;
        Extra extra;
    };
    const Case cases[] = {
        {"postgres://u@h/db?password=s%40cret&application_name=x", QStringLiteral("s@cret"), Extra{{"application_name", "x"}}},
        {"postgres://u:before@h/db?password=after", QStringLiteral("before"), {}},
        {"postgres://u:@h/db?password=after", QStringLiteral(""), {}},
        {"mysql://u@h/db?PASSWORD=p&Password=q", QStringLiteral("p"), {}},
        {"mongodb://u@h/db?authSource=admin&tlsCertificateKeyFilePassword=k", std::nullopt, Extra{{"authSource", "admin"}}},
        {"postgres://h/db?sslpassword=k&password=", QStringLiteral(""), {}},
        {"host=h sslpassword=k password=p", QStringLiteral("p"), {}},
    };
    for (const Case &c : cases) {
        const auto result = ConnectionString::parse(QString::fromUtf8(c.text));
        ASSERT_TRUE(result) << c.text;
        EXPECT_EQ(result->password, c.password) << c.text;
        EXPECT_EQ(result->config.extra, c.extra) << c.text;
    }
}

TEST(ConnectionStringParse, KeywordStrings)
{
    struct Case {
        const char *text;
        std::optional<Carried> expected;
    };
    const Case cases[] = {
        {"foo=bar", with(pg("localhost"), [](Carried &c) { c.extra = {{"foo", "bar"}}; })},
        {"  \n host=h\tport=5433\n dbname=d user=u password=p sslmode=require sslrootcert=/ca.pem",
         Carried{DatabaseKind::postgres, "h", 5433, "d", "u", QStringLiteral("p"), SSLMode::require, "/ca.pem"}},
        {"host=h port=x", pg("h")},
        {"hostaddr=10.0.0.1 sslmode=verify-ca", pg("10.0.0.1")},
        {" Host = h", pg("h")},
        {"host='a b\\'c' user=u", with(pg("a b'c"), [](Carried &c) { c.user = "u"; })},
        {"password='a\\\\b' user=u", with(pg("localhost"), [](Carried &c) {
             c.user = "u";
             c.password = "a\\b";
         })},
        {"password='unterminated value", with(pg("localhost"), [](Carried &c) { c.password = "unterminated value"; })},
        {"password='ends with \\", with(pg("localhost"), [](Carried &c) { c.password = "ends with \\"; })},
        {"password=p w", with(pg("localhost"), [](Carried &c) { c.password = "p"; })},
        {"dbname=", pg("localhost")},
        {"=v Application_Name=x", with(pg("localhost"), [](Carried &c) { c.extra = {{"", "v"}, {"application_name", "x"}}; })},
        {"user=u%40x", with(pg("localhost"), [](Carried &c) { c.user = "u%40x"; })}, // never decoded
        {"port=+6000", pg("localhost", 6000)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(parsed(QString::fromUtf8(c.text)), c.expected) << c.text;
}

TEST(ConnectionStringParse, HostedEndpoints)
{
    const auto pooled = ConnectionString::parse(QStringLiteral(
        "postgresql://postgres.abcd:[YOUR-PASSWORD]@aws-0-eu-west-1.pooler.supabase.com:6543/postgres"));
    ASSERT_TRUE(pooled);
    EXPECT_EQ(pooled->config.name, QStringLiteral("Supabase abcd"));
    EXPECT_EQ(pooled->password, std::nullopt);
    EXPECT_EQ(pooled->config.user, QStringLiteral("postgres.abcd"));
    EXPECT_EQ(pooled->config.port, 6543);
    EXPECT_EQ(pooled->config.sslMode, SSLMode::require);
    ASSERT_TRUE(pooled->config.supabase);
    EXPECT_EQ(pooled->config.supabase->mode, SupabaseMode::transaction);
    EXPECT_EQ(pooled->config.supabase->region, QStringLiteral("eu-west-1"));

    const auto direct = ConnectionString::parse(QStringLiteral("postgres://postgres:s3cret@DB.xyz.SUPABASE.co/"));
    ASSERT_TRUE(direct);
    EXPECT_EQ(direct->config.name, QStringLiteral("Supabase xyz"));
    EXPECT_EQ(direct->password, QStringLiteral("s3cret"));
    EXPECT_EQ(direct->config.host, QStringLiteral("db.xyz.supabase.co"));
    EXPECT_EQ(direct->config.database, QStringLiteral("postgres"));

    const auto noRef = ConnectionString::parse(QStringLiteral("postgres://Postgres.abcd@x.pooler.supabase.com/d"));
    ASSERT_TRUE(noRef);
    EXPECT_EQ(noRef->config.name, QStringLiteral("Supabase"));

    // Only PostgreSQL URLs are rewritten.
    const auto mysql = ConnectionString::parse(QStringLiteral("mysql://u:[x]@db.xyz.supabase.co/d"));
    ASSERT_TRUE(mysql);
    EXPECT_FALSE(mysql->config.supabase);
    EXPECT_EQ(mysql->password, QStringLiteral("[x]"));
}

TEST(ConnectionStringRender, Texts)
{
    ConnectionConfig a(QString(), DatabaseKind::postgres);
    a.user = QStringLiteral("a b");
    a.host = QStringLiteral("::1");
    a.database = QStringLiteral("x y");
    EXPECT_EQ(ConnectionString::render(a, std::nullopt), QStringLiteral("postgresql://a%20b@[::1]:5432/x%20y"));
    EXPECT_EQ(ConnectionString::render(a, QStringLiteral("p/w@x:y")),
              QStringLiteral("postgresql://a%20b:p%2Fw%40x%3Ay@[::1]:5432/x%20y"));
    EXPECT_EQ(ConnectionString::render(a, QString()), QStringLiteral("postgresql://a%20b@[::1]:5432/x%20y"));
    a.user.clear();
    a.port = 0;
    a.sslMode = SSLMode::disable;
    EXPECT_EQ(ConnectionString::render(a, QStringLiteral("secret")), QStringLiteral("postgresql://[::1]/x%20y?sslmode=disable"));

    ConnectionConfig my(QString(), DatabaseKind::mysql);
    my.host = QStringLiteral("h");
    my.sslMode = SSLMode::require;
    my.sslRootCert = QStringLiteral("/etc/ca.pem");
    EXPECT_EQ(ConnectionString::render(my, std::nullopt), QStringLiteral("mysql://h:3306?ssl-mode=REQUIRED&ssl-ca=%2Fetc%2Fca.pem"));
    my.sslMode = SSLMode::verifyFull;
    my.sslRootCert.clear();
    my.extra = {{QStringLiteral("b"), QStringLiteral("2")}, {QStringLiteral("a"), QStringLiteral("1&x=y")}};
    EXPECT_EQ(ConnectionString::render(my, std::nullopt),
              QStringLiteral("mysql://h:3306?ssl-mode=VERIFY_IDENTITY&a=1%26x%3Dy&b=2"));

    ConnectionConfig mongo(QString(), DatabaseKind::mongo);
    mongo.host = QStringLiteral("a:1,b:2");
    mongo.database = QStringLiteral("app");
    mongo.sslMode = SSLMode::verifyFull;
    mongo.sslRootCert = QStringLiteral("/ca.pem");
    EXPECT_EQ(ConnectionString::render(mongo, std::nullopt), QStringLiteral("mongodb://a:1,b:2/app?tls=true&sslrootcert=%2Fca.pem"));
    mongo.host = QStringLiteral("cluster");
    mongo.port = 27017;
    mongo.sslMode = SSLMode::disable;
    mongo.sslRootCert.clear();
    mongo.extra = {{QStringLiteral("srv"), QStringLiteral("true")}};
    EXPECT_EQ(ConnectionString::render(mongo, std::nullopt), QStringLiteral("mongodb+srv://cluster/app"));

    ConnectionConfig lite(QStringLiteral("n"), DatabaseKind::sqlite);
    lite.filePath = QStringLiteral("/data/my db.sqlite");
    EXPECT_EQ(ConnectionString::render(lite, QStringLiteral("x")), QStringLiteral("/data/my db.sqlite"));
}

TEST(ConnectionStringRender, PercentEncodingKeepsLettersOfEveryScript)
{
    ConnectionConfig c(QString(), DatabaseKind::postgres);
    c.host = QStringLiteral("h");
    c.port = 0;
    c.user = QString::fromUtf16(u"J\u00fcrgen_\u65e5\u672c.\u0661-~u\u0308");
    EXPECT_EQ(ConnectionString::render(c, QString::fromUtf16(u"\U0001F600 +%")),
              QString::fromUtf16(u"postgresql://J\u00fcrgen_\u65e5\u672c.\u0661-~u\u0308:%F0%9F%98%80%20%2B%25@h"));
}

namespace {

ConnectionConfig record(DatabaseKind kind, const QString &host, qint64 port)
{
    ConnectionConfig config(QStringLiteral("ignored"), kind);
    config.host = host;
    config.port = port;
    return config;
}

void expectRoundTrips()
{
    struct Case {
        ConnectionConfig config;
        std::optional<QString> password;
        std::optional<qint64> portBack; // when it differs from the record's
    };
    QList<Case> cases;
    {
        ConnectionConfig c = record(DatabaseKind::postgres, QStringLiteral("db.example.com"), 5432);
        c.user = QStringLiteral("app");
        c.database = QStringLiteral("sales");
        cases.append({c, QStringLiteral("p@ss:w/rd?#&=%+ [] %41")});
    }
    {
        ConnectionConfig c = record(DatabaseKind::postgres, QStringLiteral("::1"), 6432);
        c.user = QString::fromUtf16(u"J\u00fcrgen M\u00fcller");
        c.database = QString::fromUtf16(u"my db/\u03b4?x#y");
        c.sslMode = SSLMode::verifyFull;
        c.sslRootCert = QStringLiteral("/etc/ssl/ca cert.pem");
        c.extra = {{QStringLiteral("application_name"), QStringLiteral("Tovarin & co")},
                   {QStringLiteral("options"), QStringLiteral("-c search_path=a,b")}};
        cases.append({c, QString::fromUtf16(u"\u043f\u0430\u0440\u043e\u043b\u044c\U0001F600")});
    }
    {
        ConnectionConfig c = record(DatabaseKind::postgres, QStringLiteral("fe80::1%eth0"), 5432);
        c.user = QStringLiteral("a@b:c");
        c.sslMode = SSLMode::disable;
        cases.append({c, QStringLiteral(":")});
    }
    cases.append({record(DatabaseKind::postgres, QStringLiteral("2001:db8::5"), 65535), std::nullopt});
    // Without a port only the brackets keep the address's last group from reading as one.
    cases.append({record(DatabaseKind::mysql, QStringLiteral("::1"), 0), std::nullopt, 3306});
    {
        ConnectionConfig c = record(DatabaseKind::mysql, QStringLiteral("mysql-host"), 3307);
        c.user = QStringLiteral("root");
        c.sslMode = SSLMode::require;
        c.sslRootCert = QStringLiteral("/ca.pem");
        cases.append({c, QStringLiteral("'\"\\`;\n\t")});
    }
    for (const SSLMode mode : {SSLMode::disable, SSLMode::prefer, SSLMode::verifyFull}) {
        ConnectionConfig c = record(DatabaseKind::mysql, QStringLiteral("10.1.2.3"), 3306);
        c.user = QStringLiteral("u");
        c.database = QStringLiteral("shop");
        c.sslMode = mode;
        cases.append({c, QStringLiteral("pw")});
    }
    {
        ConnectionConfig c = record(DatabaseKind::mongo, QStringLiteral("a:1,b:2"), 27017);
        c.user = QStringLiteral("u");
        c.database = QStringLiteral("admin");
        c.sslMode = SSLMode::require;
        c.extra = {{QStringLiteral("authSource"), QStringLiteral("admin")}};
        cases.append({c, QStringLiteral("p w")});
    }
    {
        ConnectionConfig c = record(DatabaseKind::mongo, QStringLiteral("cluster0.example.net"), 0);
        c.extra = {{QStringLiteral("srv"), QStringLiteral("true")}, {QStringLiteral("replicaSet"), QStringLiteral("rs0")}};
        cases.append({c, std::nullopt});
    }
    cases.append({record(DatabaseKind::mongo, QStringLiteral("2001:db8::5"), 27018), QStringLiteral("x")});
    {
        ConnectionConfig c = record(DatabaseKind::mongo, QString::fromUtf16(u"b\u00fccher.example"), 27017);
        c.user = QString::fromUtf16(u"\u65e5\u672c");
        cases.append({c, QString::fromUtf16(u"\u00e9")});
    }

    for (const Case &c : cases) {
        const QString text = ConnectionString::render(c.config, c.password);
        const auto back = ConnectionString::parse(text);
        ASSERT_TRUE(back) << text.toStdString();
        // A password without a user name is not written.
        const std::optional<QString> password = c.config.user.isEmpty() ? std::nullopt : c.password;
        Carried expected = carried(c.config, password);
        expected.port = c.portBack.value_or(expected.port);
        EXPECT_EQ(carried(back->config, back->password), expected) << text.toStdString();
        EXPECT_NE(back->config.id, c.config.id);
        EXPECT_EQ(back->config.name, QString());
    }
}

} // namespace

TEST(ConnectionStringRoundTrip, RenderedTextsParseBackToTheSameConnection)
{
    expectRoundTrips();
}

TEST(ConnectionStringRoundTrip, UnderADecimalCommaLocale)
{
    test::DecimalCommaLocale comma;
    if (!comma.active())
        GTEST_SKIP() << "no decimal-comma locale available";
    expectRoundTrips();
}

// Wherever a string spells the password, the mask takes its place and nothing else
// changes; a string without one stays as it is.
TEST(ConnectionStringMask, EveryPlaceThatSpellsThePasswordIsMasked)
{
    const struct {
        const char *text;
        const char *masked;
    } cases[] = {
        {"postgresql://ana:s3cret@pg.example:6001/app", "postgresql://ana:********@pg.example:6001/app"},
        {"mysql://root:p%40ss@db/shop?ssl=true", "mysql://root:********@db/shop?ssl=true"},
        {"mongodb://u:p@ss:w@h1,h2/db?replicaSet=rs", "mongodb://u:********@h1,h2/db?replicaSet=rs"},
        {"postgres://ana@pg.example/app?sslmode=require&password=q%26&x=1",
         "postgres://ana@pg.example/app?sslmode=require&password=********&x=1"},
        {"postgres://pg.example:5432/app", "postgres://pg.example:5432/app"},
        {"postgres://ana:@pg.example/app", "postgres://ana:@pg.example/app"},
        {"host=h password=plain user=u", "host=h password=******** user=u"},
        {"host=h PASSWORD = 'it\\'s here' user=u", "host=h PASSWORD = ******** user=u"},
        {"password=first", "password=********"},
        {"host=h sslpassword=keep user=u", "host=h sslpassword=keep user=u"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const QString masked = ConnectionString::withPasswordMasked(QString::fromUtf8(c.text));
        EXPECT_EQ(masked, QString::fromUtf8(c.masked));
        // The masked text still reads as the same connection.
        const auto before = ConnectionString::parse(QString::fromUtf8(c.text));
        const auto after = ConnectionString::parse(masked);
        ASSERT_TRUE(before && after);
        EXPECT_EQ(after->config.host, before->config.host);
        EXPECT_EQ(after->config.user, before->config.user);
    }
}
