/*
 * Builds DiagnosticsFacts values by hand, passes them to diagnosticsReport and checks the JSON
 * bytes that come back. The tests start from baseFacts, which leaves the window and the session
 * unset, and add just the parts they are about. Key order and layout are checked on the raw text,
 * values on the parsed object. The last test goes through DiagnosticsSession::of instead, to show
 * which parts of a ConnectionConfig reach the report.
 */
#include "app/DiagnosticsReport.h"
#include "model/ConnectionConfig.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace marlox;

namespace {

// Must stay in sorted order: it is compared both with the order of the text and with
// QJsonObject::keys(), which returns sorted keys. So macOS comes before memoryGB.
const QStringList kReportKeys = {"appVersion", "build",      "connectionState", "contentSize",       "createdAt",
                                 "databaseKind", "events",   "format",          "fullScreen",        "macOS",
                                 "memoryGB",   "scaleFactor", "scrollBars",     "sshAuthentication", "sshEnabled",
                                 "tabs",       "windowSize"};
// Sorted for the same reason; a new tab field has to be added here at its sorted place.
const QStringList kTabKeys = {"editingCell", "id", "loading", "pendingEdits", "pinned", "running", "selected", "table"};

// Keys in the order the text writes them, at one indentation depth.
QStringList keysAtDepth(const QByteArray &report, int depth)
{
    QStringList keys;
    // Indentation is four spaces a level, so depth 1 gives a pattern for exactly 4 spaces and
    // depth 3 one for 12. A quote must follow at once, which keeps deeper lines out.
    // MultilineOption lets ^ match at each line start, not just at the start of the report.
    const QRegularExpression key(QStringLiteral("^ {%1}\"([^\"]+)\":").arg(depth * 4),
                                 QRegularExpression::MultilineOption);
    for (auto it = key.globalMatch(QString::fromUtf8(report)); it.hasNext();)
        keys.append(it.next().captured(1));
    return keys;
}

// The parse check doesn't end the test: on malformed input the caller gets an empty object, and
// its own comparisons then fail as well.
QJsonObject parsed(const QByteArray &report)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(report, &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    return document.object();
}

DiagnosticsFacts baseFacts()
{
    DiagnosticsFacts facts;
    // The 987 ms are there to be dropped: the report is expected to say 09:15:02Z, so the time is
    // cut to whole seconds, not rounded up to 09:15:03Z.
    facts.createdAt = QDateTime::fromMSecsSinceEpoch(1'706'692'502'987, Qt::UTC); // 2024-01-31T09:15:02.987Z
    facts.appVersion = QStringLiteral("1.2.3");
    facts.build = QStringLiteral("unknown");
    facts.osVersion = QStringLiteral("Debian GNU/Linux 12 (bookworm), kernel 6.1.0");
    facts.memoryGB = 15;
    facts.scrollBars = QStringLiteral("fusion, Always");
    facts.events = {QStringLiteral("2024-01-31T09:15:00Z tab select")};
    return facts;
}

TEST(DiagnosticsReport, HasExactlyItsKeysInSortedOrderAndPrettyPrinted)
{
    DiagnosticsFacts facts = baseFacts();
    // Exactly one tab, because keysAtDepth collects from the whole text: a second tab would list
    // the eight tab keys twice at depth 3.
    facts.session = DiagnosticsSession{DiagnosticsConnectionState::connected, DatabaseKind::sqlite, std::nullopt,
                                       {DiagnosticsTab{QUuid::createUuid()}}};
    const QByteArray report = diagnosticsReport(facts);
    // The order has to be read from the text, since a parsed QJsonObject sorts its keys itself and
    // would hide a wrong order.
    EXPECT_EQ(keysAtDepth(report, 1), kReportKeys);
    EXPECT_EQ(keysAtDepth(report, 3), kTabKeys);
    EXPECT_EQ(parsed(report).keys(), kReportKeys);
    // One line for each of the 17 top-level keys, plus the braces and nested values, gives more
    // than 17 line breaks; compact JSON would have none.
    EXPECT_GT(report.count('\n'), 17);
}

TEST(DiagnosticsReport, WithoutWindowOrSelectedConnectionReportsNeutralValues)
{
    const QJsonObject report = parsed(diagnosticsReport(baseFacts()));
    EXPECT_EQ(report.value(QStringLiteral("format")).toInt(), 2);
    EXPECT_EQ(report.value(QStringLiteral("createdAt")).toString(), QStringLiteral("2024-01-31T09:15:02Z"));
    EXPECT_EQ(report.value(QStringLiteral("appVersion")).toString(), QStringLiteral("1.2.3"));
    // The system description is written under the key macOS on Linux too.
    EXPECT_EQ(report.value(QStringLiteral("macOS")).toString(), QStringLiteral("Debian GNU/Linux 12 (bookworm), kernel 6.1.0"));
    EXPECT_EQ(report.value(QStringLiteral("memoryGB")).toInt(), 15);
    EXPECT_EQ(report.value(QStringLiteral("windowSize")).toArray(), QJsonArray());
    EXPECT_EQ(report.value(QStringLiteral("contentSize")).toArray(), QJsonArray());
    // Comparing with QJsonValue(false) is stricter than toBool(): a missing key or a null would
    // fail here, while toBool() would turn both into false.
    EXPECT_EQ(report.value(QStringLiteral("fullScreen")), QJsonValue(false));
    EXPECT_EQ(report.value(QStringLiteral("scaleFactor")).toDouble(), 0.0);
    EXPECT_EQ(report.value(QStringLiteral("connectionState")).toString(), QStringLiteral("disconnected"));
    EXPECT_EQ(report.value(QStringLiteral("databaseKind")).toString(), QStringLiteral("none"));
    EXPECT_EQ(report.value(QStringLiteral("sshEnabled")), QJsonValue(false));
    EXPECT_EQ(report.value(QStringLiteral("sshAuthentication")).toString(), QStringLiteral("none"));
    EXPECT_EQ(report.value(QStringLiteral("tabs")).toArray(), QJsonArray());
    EXPECT_EQ(report.value(QStringLiteral("events")).toArray(),
              QJsonArray{QStringLiteral("2024-01-31T09:15:00Z tab select")});
}

TEST(DiagnosticsReport, DescribesTheWindowTheSessionAndItsTabs)
{
    DiagnosticsFacts facts = baseFacts();
    // The two sizes differ only in height, 850 against 790, so swapping them in the report would
    // show.
    facts.window = DiagnosticsWindow{QSize(1280, 850), QSize(1280, 790), true, 1.5};
    // Given in lower case, the id is expected in upper case and without the braces that
    // QUuid::toString() adds by default.
    const QUuid tableTab = QUuid::fromString(QStringLiteral("e621e1f8-c36c-495a-93fc-0c247a3e6e5f"));
    DiagnosticsTab table{tableTab, true, true, true, false, true, 3, true};
    // Only loading is set, the reverse of the first tab, so the checks on tabs[1] show that values
    // belong to their own tab and that the order is kept.
    DiagnosticsTab query{QUuid::createUuid()};
    query.loading = true;
    facts.session = DiagnosticsSession{DiagnosticsConnectionState::failed, DatabaseKind::mysql, SSHAuth::keyFile,
                                       {table, query}};

    const QJsonObject report = parsed(diagnosticsReport(facts));
    EXPECT_EQ(report.value(QStringLiteral("windowSize")).toArray(), (QJsonArray{1280, 850}));
    EXPECT_EQ(report.value(QStringLiteral("contentSize")).toArray(), (QJsonArray{1280, 790}));
    EXPECT_EQ(report.value(QStringLiteral("fullScreen")), QJsonValue(true));
    EXPECT_EQ(report.value(QStringLiteral("scaleFactor")).toDouble(), 1.5);
    EXPECT_EQ(report.value(QStringLiteral("connectionState")).toString(), QStringLiteral("failed"));
    EXPECT_EQ(report.value(QStringLiteral("databaseKind")).toString(), QStringLiteral("mysql"));
    EXPECT_EQ(report.value(QStringLiteral("sshEnabled")), QJsonValue(true));
    EXPECT_EQ(report.value(QStringLiteral("sshAuthentication")).toString(), QStringLiteral("keyFile"));

    const QJsonArray tabs = report.value(QStringLiteral("tabs")).toArray();
    // Ends the test on a wrong count, because the lines below index into the array.
    ASSERT_EQ(tabs.size(), 2);
    // Compares whole objects, so an extra or missing key fails too, while the order of the pairs
    // here doesn't matter.
    EXPECT_EQ(tabs[0].toObject(), (QJsonObject{{"id", "E621E1F8-C36C-495A-93FC-0C247A3E6E5F"},
                                               {"selected", true},
                                               {"table", true},
                                               {"pinned", true},
                                               {"loading", false},
                                               {"running", true},
                                               {"pendingEdits", 3},
                                               {"editingCell", true}}));
    EXPECT_EQ(tabs[1].toObject().value(QStringLiteral("loading")), QJsonValue(true));
    EXPECT_EQ(tabs[1].toObject().value(QStringLiteral("table")), QJsonValue(false));
}

TEST(DiagnosticsReport, TakesOnlyTheEngineAndSshAuthenticationFromAConnection)
{
    // The name and the other text fields filled in below carry the word planted in one of two
    // spellings. A field added to ConnectionConfig is covered only if it gets such a value here.
    ConnectionConfig config(QStringLiteral("Planted Production Name"), DatabaseKind::postgres);
    config.host = QStringLiteral("planted-host.example.com");
    config.user = QStringLiteral("planted_user");
    config.database = QStringLiteral("planted_database");
    config.folder = QStringLiteral("Planted Folder");
    config.sslRootCert = QStringLiteral("/planted/ca.pem");
    config.extra.insert(QStringLiteral("options"), QStringLiteral("planted-option"));
    config.ssh = SSHConfig{QStringLiteral("planted-bastion"), 22, QStringLiteral("planted_ssh_user"), SSHAuth::password,
                           QStringLiteral("/planted/id_ed25519")};

    DiagnosticsFacts facts = baseFacts();
    facts.session = DiagnosticsSession::of(config, DiagnosticsConnectionState::connecting, {});
    const QByteArray report = diagnosticsReport(facts);
    // Searches the raw bytes, so a leak is found under any key and at any depth. The search is
    // case-sensitive, hence one check for each spelling.
    EXPECT_FALSE(report.contains("planted")) << report.toStdString();
    EXPECT_FALSE(report.contains("Planted")) << report.toStdString();

    const QJsonObject json = parsed(report);
    EXPECT_EQ(json.value(QStringLiteral("connectionState")).toString(), QStringLiteral("connecting"));
    EXPECT_EQ(json.value(QStringLiteral("databaseKind")).toString(), QStringLiteral("postgres"));
    EXPECT_EQ(json.value(QStringLiteral("sshAuthentication")).toString(), QStringLiteral("password"));

    // Without an SSH part the same config must report sshEnabled as false and the authentication
    // as none, not the password method of the run before.
    config.ssh.reset();
    facts.session = DiagnosticsSession::of(config, DiagnosticsConnectionState::connected, {});
    const QJsonObject direct = parsed(diagnosticsReport(facts));
    EXPECT_EQ(direct.value(QStringLiteral("sshEnabled")), QJsonValue(false));
    EXPECT_EQ(direct.value(QStringLiteral("sshAuthentication")).toString(), QStringLiteral("none"));
}

} // namespace
