/*
 * Checks how saved connections are ordered, grouped, searched and described, for both the
 * connection rail and the sheet that opens a connection. The tests build small lists of
 * configurations in memory and pass them to plain functions, so no window or database is involved.
 * Results are mostly reduced to connection names, which lets one comparison show which connections
 * were kept and in what order. The rail and the sheet search and word their subtitles differently,
 * and the later tests pin down those differences.
 */
#include "app/ConnectionNavigation.h"
#include "views/sidebar/ConnectionRailModel.h"
#include "views/sidebar/OpenConnectionSheet.h"
#include "views/sidebar/RailRow.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace marlox;

namespace {

// Fields not set here keep the defaults of ConnectionConfig, so a test that depends on a user,
// host or port sets it itself.
ConnectionConfig named(const QString &name, const QString &folder = QString(), bool favorite = false)
{
    ConnectionConfig config(name, DatabaseKind::postgres);
    config.folder = folder;
    config.favorite = favorite;
    return config;
}

// Keeps the order of the list, so comparing the result checks the sorting as well as the
// membership.
QStringList names(const QList<ConnectionConfig> &configs)
{
    QStringList list;
    for (const ConnectionConfig &config : configs)
        list.append(config.name);
    return list;
}

TEST(ConnectionOrder, FavouritesFirstThenLowerCasedNameByCodePointKeepingSavedOrderOfEqualNames)
{
    ConnectionConfig billingUpper = named(QStringLiteral("Billing"));
    ConnectionConfig billingLower = named(QStringLiteral("billing"));
    const QList<ConnectionConfig> configs{named(QStringLiteral("db2")),      named(QStringLiteral("Alpha")),
                                          billingUpper,                      named(QStringLiteral("db10")),
                                          named(QStringLiteral("zeta"), {}, true), billingLower};
    // Digits compare as characters: db10 comes before db2 because '1' is less than '2'. Billing
    // and billing are equal once lower-cased, so only a stable sort keeps them in saved order.
    EXPECT_EQ(names(inConnectionOrder(configs)),
              (QStringList{"zeta", "Alpha", "Billing", "billing", "db10", "db2"}));
    // The same two names saved the other way round keep that order.
    EXPECT_EQ(names(inConnectionOrder({billingLower, billingUpper})), (QStringList{"billing", "Billing"}));
}

TEST(RailGroups, NoFolderFirstThenFoldersCaseSensitiveEachInConnectionOrder)
{
    const QList<ConnectionConfig> configs{named("b", "alpha"), named("a", "Zeta"), named("c"),
                                          named("d", "Prod"), named("e", "prod"), named("f", "alpha", true)};
    const QList<RailGroup> groups = ConnectionRailModel::groups(configs, QString());
    QStringList folders;
    for (const RailGroup &group : groups)
        folders.append(group.folder);
    // Capitals have lower code points than small letters, so Zeta comes before alpha, and Prod and
    // prod stay two separate folders.
    EXPECT_EQ(folders, (QStringList{"", "Prod", "Zeta", "alpha", "prod"}));
    EXPECT_EQ(names(groups.at(3).items), (QStringList{"f", "b"})) << "the favourite leads its folder";
}

TEST(RailGroups, SearchTrimsAndLooksAtNameHostDatabaseAndFolderOnly)
{
    ConnectionConfig byHost = named(QStringLiteral("orders"));
    byHost.host = QStringLiteral("prod7");
    // Red is worded as production in the rail's help text, yet a rail search for "prod" must not
    // find this connection by its colour.
    ConnectionConfig byColor = named(QStringLiteral("billing"));
    byColor.color = EnvironmentColor::red;
    ConnectionConfig byUser = named(QStringLiteral("users"));
    byUser.user = QStringLiteral("prod");
    ConnectionConfig byFolder = named(QStringLiteral("x"), QStringLiteral("Production"));
    const QList<ConnectionConfig> configs{byHost, byColor, byUser, byFolder};

    struct Case {
        const char *search;
        QStringList expected;
    };
    // A search of spaces alone trims to nothing and therefore filters nothing out.
    const Case cases[] = {
        {"PROD", {"orders", "x"}},
        {"  prod \n", {"orders", "x"}},
        {"   ", {"billing", "orders", "users", "x"}},
        {"nothing", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.search);
        QStringList found;
        for (const RailGroup &group : ConnectionRailModel::groups(configs, QString::fromUtf8(c.search)))
            found += names(group.items);
        // Sorted so that the cases check only what is found, whatever order the groups come in.
        found.sort();
        EXPECT_EQ(found, c.expected);
    }
}

TEST(RailRow, Monograms)
{
    struct Case {
        const char *name;
        const char *badge;
    };
    // Two or more words give the initials of the first two, so my_db.prod becomes MD; a single
    // word gives its first two characters. Punctuation only separates words, and a name without
    // any gives a question mark.
    const Case cases[] = {
        {"my_db.prod", "MD"}, {"analytics", "AN"}, {"a", "A"},     {"(--)", "?"},        {"", "?"},
        {"Billing DB", "BD"}, {"Orders (EU)", "OE"}, {"x", "X"},   {"ßeta", "SSE"}, // ß upper-cases to SS
        {"e\u0301clair", "E\u0301C"},                                                  // one perceived character
    };
    for (const Case &c : cases)
        EXPECT_EQ(RailRow::badge(QString::fromUtf8(c.name)), QString::fromUtf8(c.badge)) << c.name;
}

TEST(RailRow, SubtitlesOfRailAndPicker)
{
    ConnectionConfig server = named(QStringLiteral("pg"));
    server.user = QStringLiteral("app");
    server.host = QStringLiteral("db1");
    server.port = 5432;
    server.database = QStringLiteral("sales");
    server.ssh = SSHConfig{};
    EXPECT_EQ(RailRow::subtitle(server), QStringLiteral("app@db1:5432/sales · ssh"));
    EXPECT_EQ(OpenConnectionSheet::subtitle(server), QStringLiteral("SSH : app@db1:5432/sales"));

    // An empty user takes its @ along and port 0 takes its colon, but the slash stays even with no
    // database.
    ConnectionConfig bare = named(QStringLiteral("bare"));
    bare.user.clear();
    bare.host = QStringLiteral("db1");
    bare.port = 0;
    bare.database.clear();
    EXPECT_EQ(RailRow::subtitle(bare), QStringLiteral("db1/"));
    EXPECT_EQ(OpenConnectionSheet::subtitle(bare), QStringLiteral("db1/"));

    ConnectionConfig file(QStringLiteral("local"), DatabaseKind::sqlite);
    file.filePath = QDir::homePath() + QStringLiteral("/data/app.sqlite");
    file.ssh = SSHConfig{};
    EXPECT_EQ(RailRow::subtitle(file), QStringLiteral("~/data/app.sqlite")) << "no tunnel mark for a file";
    EXPECT_EQ(OpenConnectionSheet::subtitle(file), QStringLiteral("~/data/app.sqlite"));

    file.color = EnvironmentColor::red;
    EXPECT_EQ(RailRow::helpText(file), QStringLiteral("local  (production)\n~/data/app.sqlite"));
}

TEST(ConnectionPicker, SearchFindsByNameSubtitleEnvironmentAndFolder)
{
    ConnectionConfig prod = named(QStringLiteral("orders"));
    prod.color = EnvironmentColor::red;
    prod.port = 5432;
    prod.host = QStringLiteral("db1");
    ConnectionConfig tunnel = named(QStringLiteral("tunnel"));
    tunnel.ssh = SSHConfig{};
    tunnel.port = 3306;
    ConnectionConfig file(QStringLiteral("notes"), DatabaseKind::sqlite);
    file.filePath = QDir::homePath() + QStringLiteral("/notes.sqlite");
    file.ssh = SSHConfig{};
    ConnectionConfig noPort = named(QStringLiteral("plain"));
    // With port 0 the subtitle has no port, so ":5432" can match only orders.
    noPort.port = 0;
    const QList<ConnectionConfig> configs{prod, tunnel, file, noPort};

    struct Case {
        const char *search;
        QStringList expected;
    };
    // "PROD" finds orders through the wording of its red colour. "ssh" finds tunnel but not notes,
    // because a file's subtitle carries no tunnel mark even when SSH is set.
    const Case cases[] = {
        {"", {"notes", "orders", "plain", "tunnel"}},
        {"  \t", {"notes", "orders", "plain", "tunnel"}},
        {"PROD", {"orders"}},
        {"ssh", {"tunnel"}},
        {":5432", {"orders"}},
        {"~/", {"notes"}},
        {"none", {}},
    };
    // Not sorted here: matches must come back in connection order, notes before orders, although
    // orders was saved first.
    for (const Case &c : cases)
        EXPECT_EQ(names(OpenConnectionSheet::matches(configs, QString::fromUtf8(c.search))), c.expected) << c.search;
}

} // namespace
