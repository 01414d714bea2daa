/*
 * Describes, checks and stores the settings of an SSH tunnel. The summary and the key file check
 * both resolve keyPath through expandTilde, which asks the system's user database for "~user"
 * paths, while the JSON keeps the path as it was entered.
 */
#include "model/SSHConfig.h"

#include "model/JsonFields.h"

#include <QDir>
#include <QFileInfo>

#include <pwd.h>
#include <unistd.h>

#include <vector>

namespace marlox {

namespace {

std::optional<QString> homeOfUser(const QString &user)
{
    const QByteArray name = user.toLocal8Bit();
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf answers -1 when the system names no limit, hence the fallback size.
    std::vector<char> buffer(size > 0 ? size_t(size) : 16384);
    passwd entry{};
    passwd *found = nullptr;
    // An unknown user is no error to getpwnam_r: it returns 0 and leaves `found` null. The entry's
    // strings lie in `buffer`, so the folder is copied into a QString before returning.
    if (getpwnam_r(name.constData(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_dir)
        return std::nullopt;
    return QString::fromLocal8Bit(found->pw_dir);
}

} // namespace

QString expandTilde(const QString &path)
{
    if (!path.startsWith(u'~'))
        return path;
    const qsizetype slash = path.indexOf(u'/');
    // In "~ann/keys/id" the slash is at 4, so mid(1, 3) gives "ann"; without a slash, -1 takes all
    // the rest.
    const QString user = path.mid(1, slash < 0 ? -1 : slash - 1);
    const std::optional<QString> home = user.isEmpty() ? std::optional(QDir::homePath()) : homeOfUser(user);
    if (!home)
        return path;
    // mid(slash) keeps the slash, which joins the home folder and the remaining path.
    return slash < 0 ? *home : *home + path.mid(slash);
}

QString SSHConfig::authenticationSummary() const
{
    switch (auth) {
    case SSHAuth::agent: return QStringLiteral("Authentication: SSH agent / ~/.ssh/config");
    case SSHAuth::password: return QStringLiteral("Authentication: SSH password");
    case SSHAuth::keyFile: return QStringLiteral("Private key: ") + expandTilde(keyPath);
    }
    Q_UNREACHABLE();
    return {};
}

std::optional<QString> SSHConfig::keyFileIssue() const
{
    if (auth != SSHAuth::keyFile)
        return std::nullopt;
    if (keyPath.isEmpty())
        return QStringLiteral("Choose the SSH private key file for this connection.");
    const QString path = expandTilde(keyPath);
    // Besides relative paths this catches "~user" of an unknown user, which expandTilde leaves as
    // it is.
    if (!path.startsWith(u'/'))
        return QStringLiteral("Choose a key file or enter its full path.");
    const QFileInfo file(path);
    if (!file.exists() || file.isDir() || !file.isReadable())
        return QStringLiteral("The SSH key file is missing or unreadable. Choose it again using Change….");
    return std::nullopt;
}

QJsonObject SSHConfig::toJson() const
{
    return QJsonObject{{QStringLiteral("host"), host},
                       {QStringLiteral("port"), port},
                       {QStringLiteral("user"), user},
                       {QStringLiteral("auth"), toString(auth)},
                       {QStringLiteral("keyPath"), keyPath}};
}

std::optional<SSHConfig> SSHConfig::fromJson(const QJsonObject &object)
{
    JsonFields fields(object);
    SSHConfig ssh;
    ssh.host = fields.required(QLatin1StringView("host"), jsonText);
    ssh.port = fields.required(QLatin1StringView("port"), jsonInteger);
    ssh.user = fields.required(QLatin1StringView("user"), jsonText);
    ssh.auth = fields.required(QLatin1StringView("auth"), jsonRawText(sshAuthFromString));
    ssh.keyPath = fields.required(QLatin1StringView("keyPath"), jsonText);
    // The fields are checked together once all are read, so a partly filled config is never
    // returned.
    if (!fields.ok())
        return std::nullopt;
    return ssh;
}

size_t qHash(const SSHConfig &ssh, size_t seed)
{
    // Covers the same five fields that the defaulted operator== compares, so equal configs hash
    // alike.
    return qHashMulti(seed, ssh.host, ssh.port, ssh.user, int(ssh.auth), ssh.keyPath);
}

} // namespace marlox
