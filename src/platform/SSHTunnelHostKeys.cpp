// Reading a server's host key for the user to check, and trusting it.
#include "platform/SSHTunnel.h"

#include "platform/KnownHostsFile.h"
#include "platform/ProcessRunner.h"
#include "platform/SSHCommandLine.h"

#include <QRegularExpression>

namespace marlox {

namespace {

// ssh-keygen -l writes "256 SHA256:… [host]:port (ED25519)" per key: the size and the
// host add nothing the user checks. Each key becomes its type and fingerprint.
QString typesAndFingerprints(const QString &listing)
{
    static const QRegularExpression line(QStringLiteral("^\\d+\\s+(\\S+)\\s.*\\((\\S+)\\)$"));
    QStringList keys;
    for (const QString &listed : listing.split(u'\n', Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch match = line.match(listed.trimmed());
        keys.append(match.hasMatch() ? match.captured(2) + u' ' + match.captured(1) : listed.trimmed());
    }
    return keys.join(u'\n');
}

} // namespace

QCoro::Task<std::optional<HostKeyScan>> SSHTunnel::hostKeyFingerprint(QString host, qint64 port, SSHPrograms tools)
{
    QString name;
    try {
        name = checkedHostName(host, QStringLiteral("SSH host"));
    } catch (const Error &) {
        co_return std::nullopt;
    }
    // Braced lists inside co_await expressions trip GCC 12, hence the named lists.
    const QStringList scanArguments{QStringLiteral("-p"), QString::number(port), QStringLiteral("-T"),
                                    QStringLiteral("5"), QStringLiteral("--"), name};
    const ProcessResult scan = co_await runProcess(tools.keyscan, scanArguments);
    if (scan.out.trimmed().isEmpty())
        co_return std::nullopt;

    const QByteArray keyLines = scan.out.toUtf8();
    const QStringList listArguments{QStringLiteral("-lf"), QStringLiteral("-")};
    const ProcessResult listed = co_await runProcess(tools.keygen, listArguments, keyLines);
    const QString fingerprint = listed.out.trimmed().isEmpty() ? scan.out : typesAndFingerprints(listed.out);
    co_return HostKeyScan{host, port, fingerprint, keyLines};
}

void SSHTunnel::trustHost(const HostKeyScan &scan, const std::optional<QString> &knownHostsFile)
{
    const QByteArray lines = hashKnownHostsNames(scan.keyLines);
    if (lines.isEmpty())
        throw Error(QStringLiteral("ssh-keyscan returned no keys for %1:%2").arg(scan.host).arg(scan.port));
    appendToKnownHosts(knownHostsFile.value_or(defaultKnownHostsFile()), lines);
}

} // namespace marlox
