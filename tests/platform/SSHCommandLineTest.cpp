// The ssh command line and environment of a tunnel, read without starting anything.
#include "platform/SSHCommandLine.h"
#include "platform/SSHTunnelError.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace marlox;

namespace {

// Every test gets the same bastion host and port 2222, so only the login, user and key path vary.
// The empty default key path suits the password and agent logins, which expect no -i option.
SSHConfig sshConfig(SSHAuth auth, const QString &user = QStringLiteral("deploy"), const QString &keyPath = {})
{
    return SSHConfig{QStringLiteral("bastion.example.com"), 2222, user, auth, keyPath};
}

TunnelCommand command(const SSHConfig &config, bool withSecret)
{
    return TunnelCommand{config, withSecret, 40001, QStringLiteral("db.internal"), 5432, false, std::nullopt};
}

// The options that the three login tests expect first. They compare whole lists, so a changed
// order, an extra option or a missing one fails them all.
const QStringList kForwardOptions{
    QStringLiteral("-N"),
    QStringLiteral("-L"), QStringLiteral("127.0.0.1:40001:db.internal:5432"),
    QStringLiteral("-o"), QStringLiteral("ExitOnForwardFailure=yes"),
    QStringLiteral("-o"), QStringLiteral("ServerAliveInterval=15"),
    QStringLiteral("-o"), QStringLiteral("ServerAliveCountMax=3"),
    QStringLiteral("-o"), QStringLiteral("ConnectTimeout=10"),
    QStringLiteral("-o"), QStringLiteral("NumberOfPasswordPrompts=1"),
    QStringLiteral("-o"), QStringLiteral("StrictHostKeyChecking=yes"),
    QStringLiteral("-p"), QStringLiteral("2222"),
    QStringLiteral("-o"), QStringLiteral("ControlMaster=no"),
    QStringLiteral("-o"), QStringLiteral("ControlPath=none")};

// Starts from an empty environment instead of the system's, so the results don't depend on the
// machine that runs the tests.
QProcessEnvironment baseEnvironment(bool withDisplay)
{
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin"));
    if (withDisplay)
        environment.insert(QStringLiteral("DISPLAY"), QStringLiteral(":7"));
    return environment;
}

} // namespace

TEST(SSHCommandLine, PasswordLoginAsksThroughAskpassWithoutBatchMode)
{
    // ssh's BatchMode turns off password prompts and with them askpass, so it must be absent when
    // a secret is there to answer. Turning off public keys keeps ssh from logging in with a key
    // instead of the password.
    const QStringList expected = kForwardOptions
        + QStringList{QStringLiteral("-o"), QStringLiteral("PreferredAuthentications=password,keyboard-interactive"),
                      QStringLiteral("-o"), QStringLiteral("PubkeyAuthentication=no"),
                      QStringLiteral("--"), QStringLiteral("deploy@bastion.example.com")};
    EXPECT_EQ(sshTunnelArguments(command(sshConfig(SSHAuth::password), true)), expected);
}

TEST(SSHCommandLine, AgentLoginWithoutSecretRunsInBatchMode)
{
    // Without a secret nothing could answer a prompt, so BatchMode makes ssh fail instead of
    // asking.
    const QStringList expected = kForwardOptions
        + QStringList{QStringLiteral("-o"), QStringLiteral("BatchMode=yes"),
                      QStringLiteral("--"), QStringLiteral("deploy@bastion.example.com")};
    EXPECT_EQ(sshTunnelArguments(command(sshConfig(SSHAuth::agent), false)), expected);
}

TEST(SSHCommandLine, KeyFileLoginIgnoresTheUserConfigurationAndExpandsTheTilde)
{
    const QStringList arguments =
        sshTunnelArguments(command(sshConfig(SSHAuth::keyFile, QStringLiteral("deploy"), QStringLiteral("~/keys/id")), true));
    // With home /home/me, the path ~/keys/id must arrive as /home/me/keys/id. IdentitiesOnly and
    // IdentityAgent=none keep ssh from offering keys other than the chosen one.
    const QStringList expected = kForwardOptions
        + QStringList{QStringLiteral("-F"), QStringLiteral("/dev/null"),
                      QStringLiteral("-i"), QDir::homePath() + QStringLiteral("/keys/id"),
                      QStringLiteral("-o"), QStringLiteral("IdentitiesOnly=yes"),
                      QStringLiteral("-o"), QStringLiteral("IdentityAgent=none"),
                      QStringLiteral("-o"), QStringLiteral("PreferredAuthentications=publickey"),
                      QStringLiteral("--"), QStringLiteral("deploy@bastion.example.com")};
    EXPECT_EQ(arguments, expected);
}

TEST(SSHCommandLine, DestinationAndForwardShapes)
{
    // The explicit empty user replaces the default "deploy", so the destination must come out
    // without a user and without a stray @.
    SSHConfig config = sshConfig(SSHAuth::agent, QString());
    TunnelCommand plain = command(config, false);
    EXPECT_EQ(sshTunnelArguments(plain).last(), QStringLiteral("bastion.example.com")) << "an empty user gives the bare host";

    // Works on a copy, because plain is the starting point for the IPv6 case as well.
    TunnelCommand withKnownHosts = plain;
    withKnownHosts.knownHostsFile = QStringLiteral("/tmp/kh");
    withKnownHosts.acceptNewHostKeys = true;
    const QStringList arguments = sshTunnelArguments(withKnownHosts);
    EXPECT_TRUE(arguments.contains(QStringLiteral("StrictHostKeyChecking=accept-new")));
    const auto port = arguments.indexOf(QStringLiteral("-p"));
    // Four entries from -p on cover the port pair and the pair right after it, which fixes the
    // place of the known-hosts option too.
    EXPECT_EQ(arguments.mid(port, 4), (QStringList{QStringLiteral("-p"), QStringLiteral("2222"), QStringLiteral("-o"),
                                                    QStringLiteral("UserKnownHostsFile=/tmp/kh")}));

    // IPv6: ssh takes the destination bare but needs brackets inside a forward.
    TunnelCommand ipv6 = plain;
    // The two hosts are given in opposite forms: the bracketed ssh host must lose its brackets and
    // the bare target must gain them.
    ipv6.config.host = QStringLiteral("[2001:db8::1]");
    ipv6.targetHost = QStringLiteral("::1");
    const QStringList v6 = sshTunnelArguments(ipv6);
    // Index 2 is the forward itself, after -N and -L.
    EXPECT_EQ(v6.at(2), QStringLiteral("127.0.0.1:40001:[::1]:5432"));
    EXPECT_EQ(v6.last(), QStringLiteral("2001:db8::1"));
    // The -- ends ssh's option parsing, so it must stand directly before the destination.
    EXPECT_EQ(v6.at(v6.size() - 2), QStringLiteral("--"));
}

TEST(SSHCommandLine, RefusesNamesThatCouldActAsOptionsOrSplit)
{
    // Each case spoils one of the three names and leaves the other two valid, so a refusal can
    // only come from the field its label names.
    struct Case {
        const char *label;
        QString sshHost;
        QString user;
        QString targetHost;
    };
    const QString host = QStringLiteral("bastion");
    const QString user = QStringLiteral("deploy");
    const QString target = QStringLiteral("db");
    const Case cases[] = {
        {"host as option", QStringLiteral("-oProxyCommand=touch /tmp/x"), user, target},
        {"host with space", QStringLiteral("bastion evil"), user, target},
        {"host with tab", QStringLiteral("bastion\tevil"), user, target},
        {"host with line break", QStringLiteral("bastion\n"), user, target},
        {"option in brackets", QStringLiteral("[-oProxyCommand=x]"), user, target},
        {"user as option", host, QStringLiteral("-oProxyCommand=x"), target},
        {"user with space", host, QStringLiteral("de ploy"), target},
        {"user with control character", host, QStringLiteral("de\x01ploy"), target},
        {"target with space", host, user, QStringLiteral("db 1")},
        {"target as option", host, user, QStringLiteral("-db")},
        {"target with line break", host, user, QStringLiteral("db\r\n")},
    };
    for (const Case &c : cases) {
        // Agent login without a secret needs no key path, which leaves the names as the only
        // reason to throw.
        TunnelCommand refused = command(SSHConfig{c.sshHost, 22, c.user, SSHAuth::agent, {}}, false);
        refused.targetHost = c.targetHost;
        EXPECT_THROW(sshTunnelArguments(refused), SSHTunnelError) << c.label;
    }
}

TEST(SSHCommandLine, SecretOnlyInTheChildEnvironment)
{
    const QString askpass = QStringLiteral("/data/Marlox/askpass.sh");
    // Space, quotes and a dollar sign would change if the secret were quoted or expanded on the
    // way; it must arrive character for character.
    const QString secret = QStringLiteral("pa ss'\"$word");

    const QProcessEnvironment withSecret = sshTunnelEnvironment(baseEnvironment(false), askpass, secret);
    EXPECT_EQ(withSecret.value(QStringLiteral("SSH_ASKPASS")), askpass);
    EXPECT_EQ(withSecret.value(QStringLiteral("SSH_ASKPASS_REQUIRE")), QStringLiteral("force"));
    // The base environment has no DISPLAY here, so one is filled in. A DISPLAY that is already
    // set, such as :7 below, must be kept.
    EXPECT_EQ(withSecret.value(QStringLiteral("DISPLAY")), QStringLiteral(":0"));
    EXPECT_EQ(withSecret.value(QStringLiteral("MARLOX_SSH_SECRET")), secret);
    EXPECT_EQ(withSecret.value(QStringLiteral("PATH")), QStringLiteral("/usr/bin"));

    EXPECT_EQ(sshTunnelEnvironment(baseEnvironment(true), askpass, secret).value(QStringLiteral("DISPLAY")),
              QStringLiteral(":7"));

    // A missing secret and a null string count alike as no secret: the environment comes back
    // equal to the base, with no askpass variables added.
    for (const std::optional<QString> &none : {std::optional<QString>(), std::optional<QString>(QString())})
        EXPECT_EQ(sshTunnelEnvironment(baseEnvironment(false), askpass, none), baseEnvironment(false));
}
