/*
 * Holds the rules around one saved connection: its defaults, the name it is shown under, when two
 * of them mean the same database, what must be filled in before saving, and its form as JSON. Most
 * of these split on the kind, since an SQLite connection is identified by a file and the others by
 * host, port and database. toJson() and fromJson() have to agree on every key and on the text of
 * every enum value.
 */
#include "model/ConnectionConfig.h"

#include "model/HashSupport.h"
#include "model/JsonFields.h"
#include "model/UuidText.h"

#include <QFileInfo>

namespace marlox {

namespace {

// The last component of a path, trailing slashes ignored ("/a/b/" gives "b").
QString lastPathComponent(const QString &path)
{
    // For "/a/b/" the end moves from 5 to 4, the slash before it is found at 2, and one character
    // from 3 on is "b". Without a slash the search gives -1 and the whole text is taken.
    qsizetype end = path.size();
    while (end > 1 && path.at(end - 1) == u'/')
        --end;
    // The loop above stops at one character, so a path of slashes alone ends here.
    if (end == 1 && path.at(0) == u'/')
        return QStringLiteral("/");
    const qsizetype slash = path.lastIndexOf(u'/', end - 1);
    return path.mid(slash + 1, end - slash - 1);
}

} // namespace

qint64 defaultPort(DatabaseKind kind)
{
    switch (kind) {
    case DatabaseKind::postgres: return 5432;
    case DatabaseKind::mysql: return 3306;
    case DatabaseKind::sqlite: return 0;
    case DatabaseKind::mongo: return 27017;
    }
    // A new kind needs a case of its own above, as the compiler may assume that this point is not
    // reached.
    Q_UNREACHABLE();
    return 0;
}

ConnectionConfig::ConnectionConfig(const QString &name, DatabaseKind kind)
    : id(QUuid::createUuid())
    , name(name)
    , kind(kind)
    , host(kind == DatabaseKind::sqlite ? QString() : QStringLiteral("localhost"))
    , port(defaultPort(kind))
{
}

QString ConnectionConfig::displayName() const
{
    if (!name.isEmpty())
        return name;
    // Without a name, an SQLite connection shows its file name and the others a text such as
    // "ann@localhost/shop", or "localhost/shop" when no user is set. The port is not part of it.
    if (kind == DatabaseKind::sqlite)
        return lastPathComponent(filePath);
    const QString login = user.isEmpty() ? QString() : user + u'@';
    return login + host + u'/' + database;
}

bool ConnectionConfig::sameDatabase(const ConnectionConfig &other) const
{
    if (kind != other.kind)
        return false;
    if (kind == DatabaseKind::sqlite) {
        // The canonical path resolves symbolic links and relative parts, so two spellings of one
        // file compare equal. It is empty for a file that does not exist; the test for that keeps
        // two missing files from passing as the same.
        const QString file = QFileInfo(expandTilde(filePath)).canonicalFilePath();
        return !file.isEmpty() && file == QFileInfo(expandTilde(other.filePath)).canonicalFilePath();
    }
    // Behind a tunnel the host is seen from the tunnel's far end, so "localhost" through two
    // different tunnels is two servers. No tunnel counts as an empty host with port 0. Only the
    // tunnel's host and port matter here, and the database user is not compared at all.
    const auto tunnelHost = [](const std::optional<SSHConfig> &tunnel) {
        return tunnel ? std::pair(tunnel->host, tunnel->port) : std::pair(QString(), qint64(0));
    };
    return host == other.host && port == other.port && database == other.database
        && tunnelHost(ssh) == tunnelHost(other.ssh);
}

std::optional<QString> ConnectionConfig::validationMessage() const
{
    // Only the file matters for SQLite; the checks of host and tunnel below are not reached. The
    // first problem found is the one reported.
    if (kind == DatabaseKind::sqlite) {
        if (filePath.trimmed().isEmpty())
            return QStringLiteral("Choose a database file before saving.");
        return std::nullopt;
    }
    if (host.trimmed().isEmpty())
        return QStringLiteral("Enter a host before saving.");
    // Of the server kinds only PostgreSQL requires a database name here.
    if (kind == DatabaseKind::postgres && database.trimmed().isEmpty())
        return QStringLiteral("Enter a database before saving.");
    if (ssh && ssh->host.trimmed().isEmpty())
        return QStringLiteral("Enter an SSH host before saving.");
    return std::nullopt;
}

QJsonObject ConnectionConfig::toJson() const
{
    QJsonObject extraObject;
    for (auto it = extra.begin(); it != extra.end(); ++it)
        extraObject.insert(it.key(), it.value());

    QJsonObject object{
        {QStringLiteral("id"), uuidText(id)},
        {QStringLiteral("name"), name},
        {QStringLiteral("folder"), folder},
        {QStringLiteral("favorite"), favorite},
        {QStringLiteral("color"), toString(color)},
        {QStringLiteral("kind"), toString(kind)},
        {QStringLiteral("host"), host},
        {QStringLiteral("port"), port},
        {QStringLiteral("database"), database},
        {QStringLiteral("user"), user},
        {QStringLiteral("sslMode"), toString(sslMode)},
        {QStringLiteral("sslRootCert"), sslRootCert},
        {QStringLiteral("filePath"), filePath},
        {QStringLiteral("readOnly"), readOnly},
        {QStringLiteral("extra"), extraObject},
    };
    // Written only when set; on reading, an absent member leaves the connection without a tunnel.
    if (ssh)
        object.insert(QStringLiteral("ssh"), ssh->toJson());
    if (supabase)
        object.insert(QStringLiteral("supabase"), supabase->toJson());
    return object;
}

std::optional<ConnectionConfig> ConnectionConfig::fromJson(const QJsonObject &object)
{
    JsonFields fields(object);
    ConnectionConfig config; // the defaults of every missing member: PostgreSQL, localhost, 5432
    // Assigns only when a value was read, so a missing member leaves the default in place.
    auto read = [&fields](QLatin1StringView key, auto convert, auto &field) {
        if (auto value = fields.optional(key, convert))
            field = std::move(*value);
    };
    read(QLatin1StringView("id"), jsonUuid, config.id);
    read(QLatin1StringView("name"), jsonText, config.name);
    read(QLatin1StringView("folder"), jsonText, config.folder);
    read(QLatin1StringView("favorite"), jsonBool, config.favorite);
    read(QLatin1StringView("color"), jsonRawText(environmentColorFromString), config.color);
    read(QLatin1StringView("kind"), jsonRawText(databaseKindFromString), config.kind);
    read(QLatin1StringView("host"), jsonText, config.host);
    read(QLatin1StringView("port"), jsonInteger, config.port);
    read(QLatin1StringView("database"), jsonText, config.database);
    read(QLatin1StringView("user"), jsonText, config.user);
    read(QLatin1StringView("sslMode"), jsonRawText(sslModeFromString), config.sslMode);
    read(QLatin1StringView("sslRootCert"), jsonText, config.sslRootCert);
    read(QLatin1StringView("filePath"), jsonText, config.filePath);
    read(QLatin1StringView("readOnly"), jsonBool, config.readOnly);
    read(QLatin1StringView("extra"), jsonTextMap, config.extra);
    if (const auto ssh = fields.optional(QLatin1StringView("ssh"), jsonObject)) {
        config.ssh = SSHConfig::fromJson(*ssh);
        // A tunnel that is there but cannot be read rejects the whole connection; otherwise it
        // would be loaded as one that connects directly.
        if (!config.ssh)
            return std::nullopt;
    }
    if (const auto supabase = fields.optional(QLatin1StringView("supabase"), jsonObject)) {
        config.supabase = SupabaseConfig::fromJson(*supabase);
        if (!config.supabase)
            return std::nullopt;
    }
    // Asked once, after all members have been read, so a problem in any of them discards the whole
    // connection rather than giving one that is partly defaults.
    if (!fields.ok())
        return std::nullopt;
    return config;
}

size_t qHash(const ConnectionConfig &config, size_t seed)
{
    // Each step takes the hash so far as its seed, so the order of the fields is part of the
    // result. Enums go in as ints.
    seed = qHashMulti(seed, config.id, config.name, config.folder, config.favorite, int(config.color),
                      int(config.kind), config.host, config.port, config.database, config.user);
    seed = qHashMulti(seed, int(config.sslMode), config.sslRootCert, config.filePath, config.readOnly);
    // The map iterates in key order, so the hash does not depend on insertion order.
    for (auto it = config.extra.begin(); it != config.extra.end(); ++it)
        seed = qHashMulti(seed, it.key(), it.value());
    seed = qHashOptional(config.ssh, seed);
    return qHashOptional(config.supabase, seed);
}

} // namespace marlox
