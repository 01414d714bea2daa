/*
 * Checks the two directions between Supabase settings and plain connection fields. detect
 * recognises settings from host, user and port; apply writes host, port, user and related fields
 * into a ConnectionConfig. The apply test finally feeds what apply wrote back into detect, so a
 * change to the host pattern, ports or user format in one has to be matched in the other. The last
 * test covers the pooler host and placeholder passwords.
 */
#include "model/ConnectionConfig.h"

#include <gtest/gtest.h>

using namespace marlox;

TEST(SupabaseDetect, RecognisesTheServiceEndpoints)
{
    struct Case {
        const char *host;
        const char *user;
        qint64 port;
        std::optional<SupabaseConfig> expected;
    };
    const QString pooler = QStringLiteral("aws-0-eu-central-1.pooler.supabase.com");
    // A direct host carries the project in its name, whatever the port, and a pooler host takes it
    // from the user after "postgres.". Hosts are lower-cased, but the user is matched and kept as
    // typed: "postgres.X" gives "X", "Postgres.abcd" gives no project. On a pooler, port 6543
    // means transaction mode and any other port here, even 0, means session mode. The service
    // domain must end the host, not merely occur in it.
    const Case cases[] = {
        {"db.abcdefgh.supabase.co", "postgres", 5432,
         SupabaseConfig{QStringLiteral("abcdefgh"), QString(), SupabaseMode::direct, QString()}},
        {"DB.AbCd.SUPABASE.CO", "x", 1, SupabaseConfig{QStringLiteral("abcd"), QString(), SupabaseMode::direct, QString()}},
        {"db..supabase.co", "postgres", 5432, std::nullopt},
        {"db.supabase.co", "postgres", 5432, std::nullopt},
        {"aws-0-eu-central-1.pooler.supabase.com", "postgres.abcd", 6543,
         SupabaseConfig{QStringLiteral("abcd"), QStringLiteral("eu-central-1"), SupabaseMode::transaction, pooler}},
        {"aws-0-eu-central-1.pooler.supabase.com", "postgres.abcd", 5432,
         SupabaseConfig{QStringLiteral("abcd"), QStringLiteral("eu-central-1"), SupabaseMode::session, pooler}},
        {"aws-0-eu-central-1.pooler.supabase.com", "postgres.abcd", 0,
         SupabaseConfig{QStringLiteral("abcd"), QStringLiteral("eu-central-1"), SupabaseMode::session, pooler}},
        {"AWS-0-EU-CENTRAL-1.pooler.supabase.com", "Postgres.abcd", 6544,
         SupabaseConfig{QString(), QStringLiteral("eu-central-1"), SupabaseMode::session, pooler}},
        {"aws-12-us-east-2.pooler.supabase.com", "postgres.X", 6543,
         SupabaseConfig{QStringLiteral("X"), QStringLiteral("us-east-2"), SupabaseMode::transaction,
                        QStringLiteral("aws-12-us-east-2.pooler.supabase.com")}},
        {"custom.pooler.supabase.com", "postgres.", 5432,
         SupabaseConfig{QString(), QStringLiteral("custom"), SupabaseMode::session,
                        QStringLiteral("custom.pooler.supabase.com")}},
        {"db.example.com", "postgres", 5432, std::nullopt},
        {"pooler.supabase.com.evil.example", "postgres.a", 5432, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SupabaseConfig::detect(QString::fromLatin1(c.host), QString::fromLatin1(c.user), c.port), c.expected)
            << c.host << " " << c.user << " " << c.port;
}

TEST(SupabaseApply, RewritesOnlyTheEndpointFields)
{
    // Kind, port and SSL mode start with values that session mode must replace, and the other
    // fields with values it must leave alone, so both halves of the rule show.
    ConnectionConfig base(QStringLiteral("mine"), DatabaseKind::mysql);
    base.port = 6543;
    base.sslMode = SSLMode::disable;
    base.sslRootCert = QStringLiteral("/ca.pem");
    base.readOnly = true;
    base.extra.insert(QStringLiteral("k"), QStringLiteral("v"));

    const SupabaseConfig session{QStringLiteral("abcd"), QStringLiteral("eu-west-1"), SupabaseMode::session, QString()};
    ConnectionConfig config = base;
    session.apply(config);
    EXPECT_EQ(config.kind, DatabaseKind::postgres);
    EXPECT_EQ(config.database, QStringLiteral("postgres"));
    // disable is raised to require; the next round shows that the stricter verifyFull is not
    // lowered.
    EXPECT_EQ(config.sslMode, SSLMode::require);
    // The settings hold no pooler host, so it is built from the region.
    EXPECT_EQ(config.host, QStringLiteral("aws-0-eu-west-1.pooler.supabase.com"));
    EXPECT_EQ(config.port, 5432);
    EXPECT_EQ(config.user, QStringLiteral("postgres.abcd"));
    EXPECT_EQ(config.name, base.name);
    EXPECT_EQ(config.sslRootCert, base.sslRootCert);
    EXPECT_EQ(config.extra, base.extra);
    EXPECT_TRUE(config.readOnly);
    EXPECT_FALSE(config.supabase); // the caller stores the settings

    // Starts again from base, so nothing written by the session round can make these checks pass.
    config = base;
    config.sslMode = SSLMode::verifyFull;
    config.database = QStringLiteral("app");
    SupabaseConfig transaction = session;
    transaction.mode = SupabaseMode::transaction;
    transaction.poolerHost = QStringLiteral("my.pooler.example");
    transaction.apply(config);
    EXPECT_EQ(config.sslMode, SSLMode::verifyFull);
    // A database that is already named stays; "postgres" is filled in above, where base named
    // none.
    EXPECT_EQ(config.database, QStringLiteral("app"));
    EXPECT_EQ(config.host, QStringLiteral("my.pooler.example"));
    EXPECT_EQ(config.port, 6543);

    config = base;
    SupabaseConfig direct = session;
    // Direct mode ignores the region, puts the project into the host and leaves the user as plain
    // "postgres".
    direct.mode = SupabaseMode::direct;
    direct.apply(config);
    EXPECT_EQ(config.host, QStringLiteral("db.abcd.supabase.co"));
    EXPECT_EQ(config.port, 5432);
    EXPECT_EQ(config.user, QStringLiteral("postgres"));

    // What apply writes, detect reads back.
    for (const SupabaseConfig &settings : {session, transaction, direct}) {
        ConnectionConfig c = base;
        settings.apply(c);
        const auto detected = SupabaseConfig::detect(c.host, c.user, c.port);
        // A custom pooler host lies outside the service's domain, so detect has nothing to
        // recognise and this setting cannot be read back.
        if (settings.poolerHost == QStringLiteral("my.pooler.example")) {
            EXPECT_FALSE(detected);
            continue;
        }
        ASSERT_TRUE(detected);
        // The pooler host is not compared: the session settings leave it empty, while detect fills
        // in the full host name.
        EXPECT_EQ(detected->mode, settings.mode);
        EXPECT_EQ(detected->projectRef, settings.projectRef);
    }
}

TEST(SupabaseText, PoolerHostAndPlaceholderPasswords)
{
    // An empty region is not refused; it just leaves a gap in the built name.
    EXPECT_EQ((SupabaseConfig{QString(), QString(), SupabaseMode::session, QString()}).resolvedPoolerHost(),
              QStringLiteral("aws-0-.pooler.supabase.com"));
    // A stored pooler host wins over the one the region would give.
    EXPECT_EQ((SupabaseConfig{QString(), QStringLiteral("r"), SupabaseMode::session, QStringLiteral("p.example")})
                  .resolvedPoolerHost(),
              QStringLiteral("p.example"));

    // Both brackets must occur, in whatever order and place; a single one may belong to a real
    // password, and a missing password is no placeholder.
    EXPECT_TRUE(SupabaseConfig::isPlaceholderPassword(QStringLiteral("[YOUR-PASSWORD]")));
    EXPECT_TRUE(SupabaseConfig::isPlaceholderPassword(QStringLiteral("a]b[c")));
    EXPECT_FALSE(SupabaseConfig::isPlaceholderPassword(QStringLiteral("[only-open")));
    EXPECT_FALSE(SupabaseConfig::isPlaceholderPassword(QStringLiteral("only-close]")));
    EXPECT_FALSE(SupabaseConfig::isPlaceholderPassword(std::nullopt));
}
