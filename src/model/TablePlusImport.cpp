/*
 * Turns the bytes of a TablePlus export into candidates for import. parse checks the size,
 * deciphers protected bytes, has the list split into entries and hands each entry with its
 * position to candidate. That method fills a connection from the entry through string and flag,
 * which look a setting up under several key names in order of preference. Unsupported engines and
 * SQLite files leave candidate early, while server connections go on through address, TLS and SSH
 * settings. Failures that concern the whole file leave parse as a Failure, and one unusable entry
 * only gets include = false and a note. The methods share no state.
 */
#include "model/TablePlusImport.h"

#include "model/ConnectionString.h"

#include <QDir>
#include <QFileInfo>

#include <openssl/crypto.h>

namespace marlox {

namespace {

using Key = QLatin1StringView;

// A whole decimal integer, sign allowed; nothing for any other text.
std::optional<qint64> decimalInteger(const QString &text)
{
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    // toLongLong skips white space around the number, so " 5432 " would pass without these checks.
    // The empty test must stay ahead of front() and back(), which need at least one character.
    if (!ok || text.isEmpty() || text.front().isSpace() || text.back().isSpace())
        return std::nullopt;
    return value;
}

// Looks for a word anywhere in the driver name, ignoring case, so "PostgreSQL" and "CockroachDB"
// both give postgres. The groups are tried from top to bottom and the first hit wins; a name with
// none of the words gives nothing, which candidate treats as unsupported.
std::optional<DatabaseKind> engine(const QString &driver)
{
    const QString lower = driver.toLower();
    const auto holds = [&](std::initializer_list<const char *> words) {
        return std::any_of(words.begin(), words.end(), [&](const char *word) { return lower.contains(QLatin1StringView(word)); });
    };
    if (holds({"postgres", "cockroach", "redshift"}))
        return DatabaseKind::postgres;
    if (holds({"mysql", "mariadb"}))
        return DatabaseKind::mysql;
    if (holds({"sqlite"}))
        return DatabaseKind::sqlite;
    if (holds({"mongo"}))
        return DatabaseKind::mongo;
    return std::nullopt;
}

// Compares the whole word, ignoring case: "Production" gives red, but "prod" or an empty text
// gives none.
EnvironmentColor environmentColor(const QString &environment)
{
    const QString lower = environment.toLower();
    if (lower == u"production")
        return EnvironmentColor::red;
    if (lower == u"staging")
        return EnvironmentColor::yellow;
    if (lower == u"testing")
        return EnvironmentColor::blue;
    if (lower == u"local")
        return EnvironmentColor::green;
    return EnvironmentColor::none;
}

// The scheme must be in lower case and at the very start; an absent text is no address.
bool isConnectionURL(const std::optional<QString> &text)
{
    return text
        && (text->startsWith(QLatin1StringView("mongodb://")) || text->startsWith(QLatin1StringView("mongodb+srv://")));
}

// The host goes into a MongoDB address as it stands: these characters would change
// which server, database or options that address names.
bool hostBreaksMongoAddress(const QString &host)
{
    // A colon or comma is let through, so a host text such as "a:27017,b:27017" passes.
    return std::any_of(host.cbegin(), host.cend(), [](QChar c) {
        return c == u'/' || c == u'?' || c == u'#' || c == u'@' || c.isSpace() || c.category() == QChar::Other_Control;
    });
}

// A bare key file name means a key in ~/.ssh, but only when that file can be read.
QString keyPathFor(const QString &keyText)
{
    // A path from the root or the home directory is taken as it stands, without a look at whether
    // the file exists.
    if (keyText.startsWith(u'/') || keyText.startsWith(u'~'))
        return keyText;
    // Other text with a slash, such as "keys/id_rsa", is relative to a directory the export does
    // not name, so it gives an empty path.
    if (keyText.isEmpty() || keyText.contains(u'/'))
        return QString();
    const QFileInfo file(QDir::homePath() + QStringLiteral("/.ssh/") + keyText);
    // The check needs the expanded home directory, but the result keeps the "~" form.
    return file.isFile() && file.isReadable() ? QStringLiteral("~/.ssh/") + keyText : QString();
}

} // namespace

QString TablePlusImport::description(ImportError error)
{
    switch (error) {
    case ImportError::passwordRequired: return QStringLiteral("Enter the password used to protect this TablePlus export.");
    case ImportError::authenticationFailed:
        return QStringLiteral(
            "The password is incorrect or the file is damaged. Check the password or export the file again.");
    // Both texts give the one way that works: the import takes protected exports only.
    case ImportError::invalidFile:
        // The 16 MB is typed into the text, so it has to follow maxExportSize by hand, unlike the
        // entry limit below, which is filled in from maxEntries.
        return QStringLiteral("This file cannot be read as a TablePlus export: it is damaged or larger than 16 MB. "
                              "Export the connections again, protected with a password, and choose the new file.");
    case ImportError::exportRequired:
        return QStringLiteral("This file is not a password-protected export. In TablePlus, export the connections with "
                              "their passwords included and protect the export with a password, then choose that "
                              ".tableplusconnection file.");
    case ImportError::tooManyConnections:
        // %L1 writes the number with the digit grouping of the default locale, for example 10,000.
        return QStringLiteral("This file lists more than %L1 connections, more than Tovarin imports at once. Export "
                              "fewer connections and try again.")
            .arg(maxEntries);
    }
    Q_UNREACHABLE();
    return QString();
}

bool TablePlusImport::isProtectedExport(QByteArrayView data)
{
    // The size test comes first so that neither index reaches past the end; shorter data counts as
    // not protected and is read as a plain list.
    return data.size() >= 2 && data[0] == '\x03' && data[1] == '\x01';
}

QList<TablePlusImport::Candidate> TablePlusImport::parse(QByteArrayView data, const QHash<QString, QString> &groups,
                                                          const std::optional<QString> &password)
{
    // Exactly 16777216 bytes still pass; one more is refused.
    if (data.size() > maxExportSize)
        throw Failure(ImportError::invalidFile);

    // plain owns the deciphered bytes and list only points at bytes held elsewhere, so plain has
    // to live until the entries are read.
    QByteArray plain;
    QByteArrayView list = data;
    if (isProtectedExport(data)) {
        if (!password || password->isEmpty())
            throw Failure(ImportError::passwordRequired);
        plain = decrypt(data, *password);
        list = plain;
    }
    // The class name is needed here: the new variable is already in scope in its own initializer
    // and hides the method of the same name.
    std::optional<QList<TablePlusEntry>> entries = TablePlusImport::entries(list);
    // An ordinary memset before the buffer is freed could be optimised away, which OPENSSL_cleanse
    // prevents. After this, list points at wiped bytes and must not be read again.
    if (!plain.isEmpty())
        OPENSSL_cleanse(plain.data(), size_t(plain.size()));
    if (!entries)
        throw Failure(ImportError::invalidFile);

    QList<Candidate> candidates;
    candidates.reserve(entries->size());
    for (qsizetype i = 0; i < entries->size(); ++i)
        candidates.append(candidate(entries->at(i), i, groups));
    return candidates;
}

// Reads what all engines share first, then branches on the engine. Each return passes the finished
// config into result, so a setting added to config must come before the branch that should carry
// it.
TablePlusImport::Candidate TablePlusImport::candidate(const TablePlusEntry &entry, qsizetype index,
                                                      const QHash<QString, QString> &groups)
{
    Candidate result;
    // "?" contains none of the words engine looks for, so an entry without a driver ends up as
    // unsupported.
    result.driver = string(entry, {Key("Driver"), Key("DatabaseType"), Key("driver")}).value_or(QStringLiteral("?"));
    // The fallback name counts from 1 and the fallback id from 0: the third entry becomes
    // "TablePlus 3" with the id "tp-2".
    const QString name = string(entry, {Key("ConnectionName"), Key("Name"), Key("name")})
                             .value_or(QStringLiteral("TablePlus %1").arg(index + 1));
    result.id = string(entry, {Key("ID"), Key("id")}).value_or(QStringLiteral("tp-%1").arg(index));

    const std::optional<DatabaseKind> kind = engine(result.driver);
    // A config needs some engine, so postgres stands in for an unsupported one; include = false
    // and unsupportedServer below mark that it is not meant.
    ConnectionConfig config(name, kind.value_or(DatabaseKind::postgres));
    // Needed ahead of the address, because a MongoDB entry may hold its whole connection address
    // in this field.
    result.databasePassword = string(entry, {Key("DatabasePassword")});

    const std::optional<QString> groupID = string(entry, {Key("GroupID")});
    // A group id missing from the map is treated like no id at all: the group name in the entry
    // decides, and without one the folder stays empty.
    if (groupID && groups.contains(*groupID))
        config.folder = groups.value(*groupID);
    else
        config.folder = string(entry, {Key("GroupName"), Key("Group")}).value_or(QString());
    // "Enviroment" is a key looked up in the file, so correcting its spelling here would change
    // which entries are recognised.
    config.color = environmentColor(string(entry, {Key("Enviroment"), Key("Environment")}).value_or(QString()));
    config.readOnly = flag(entry, {Key("isReadOnly"), Key("ReadOnly")});

    // A file or an unsupported engine has no server, so no SSH secret of the entry is
    // taken along: it would end up in the keyring for a connection that never uses it.
    if (!kind) {
        result.include = false;
        result.note = result.driver + QStringLiteral(" is not supported by Tovarin");
        result.unsupportedServer = exportedServer(entry);
        result.config = std::move(config);
        return result;
    }
    if (*kind == DatabaseKind::sqlite) {
        config.filePath = string(entry, {Key("DatabasePath"), Key("DatabaseHost"), Key("Path")}).value_or(QString());
        result.config = std::move(config);
        return result;
    }
    // Adds the SSH secrets that the two early returns above leave out, and returns a copy of
    // result.
    const auto finish = [&](ConnectionConfig finished) {
        result.config = std::move(finished);
        result.serverPassword = string(entry, {Key("ServerPassword")});
        result.sshKeyName = string(entry, {Key("ServerPrivateKeyName")});
        return result;
    };

    // Kept as an optional beside config.host, since the host field may hold a full MongoDB
    // address, tested below.
    const std::optional<QString> host = string(entry, {Key("DatabaseHost"), Key("Host")});
    config.host = host.value_or(QStringLiteral("localhost"));

    bool fromURL = false;
    if (*kind == DatabaseKind::mongo) {
        // When both fields hold an address, the one in the password field wins.
        const std::optional<QString> url = isConnectionURL(result.databasePassword) ? result.databasePassword
            : isConnectionURL(host)                                                ? host
                                                                                   : std::nullopt;
        if (url) {
            // If the address cannot be parsed, the separate fields are used instead. An address
            // from the host field then stays in config.host, where its slashes make the host check
            // at the end exclude the candidate.
            if (std::optional<ParsedConnection> parsed = ConnectionString::parse(*url)) {
                // The parsed config replaces the whole of config, so whatever was read from the
                // entry's other fields has to be copied over here, including anything added above
                // later.
                ConnectionConfig fromLink = parsed->config;
                fromLink.name = config.name;
                fromLink.kind = DatabaseKind::mongo;
                fromLink.folder = config.folder;
                fromLink.color = config.color;
                fromLink.readOnly = config.readOnly;
                config = fromLink;
                // A password of its own in the entry outranks the one in the address; only a
                // missing one, or one that was the address itself, is replaced.
                if (!result.databasePassword || result.databasePassword == url)
                    result.databasePassword = parsed->password;
                fromURL = true;
            }
        }
    }

    if (!fromURL) {
        // Text that is no whole number, and an absent key, both lead to the engine's default port.
        const std::optional<qint64> port =
            decimalInteger(string(entry, {Key("DatabasePort"), Key("Port")}).value_or(QString()));
        config.port = port.value_or(defaultPort(*kind));
        config.database = string(entry, {Key("DatabaseName"), Key("Database")}).value_or(QString());
        config.user = string(entry, {Key("DatabaseUser"), Key("User"), Key("Username")}).value_or(QString());
        const std::optional<qint64> tls =
            decimalInteger(string(entry, {Key("tLSMode"), Key("TLSMode"), Key("SSLMode")}).value_or(QString()));
        // An empty optional equals neither number, so an absent, unreadable or other mode gives
        // prefer.
        config.sslMode = tls == 1 ? SSLMode::require : tls == 2 ? SSLMode::verifyFull : SSLMode::prefer;
    }

    const std::optional<QString> sshHost = string(entry, {Key("ServerAddress"), Key("SSHHost")});
    // The tunnel needs both the switch and a server name. It is read for configs from a MongoDB
    // address too.
    if (flag(entry, {Key("isOverSSH"), Key("IsOverSSH"), Key("UseSSH")}) && sshHost) {
        const QString keyText =
            string(entry, {Key("ServerPrivateKey"), Key("SSHPrivateKey"), Key("ServerPrivateKeyName")}).value_or(QString());
        const bool usesKey = flag(entry, {Key("isUsePrivateKey"), Key("UsePrivateKey")}) || !keyText.isEmpty();
        SSHConfig ssh;
        ssh.host = *sshHost;
        ssh.port = decimalInteger(string(entry, {Key("ServerPort"), Key("SSHPort")}).value_or(QString())).value_or(22);
        ssh.user = string(entry, {Key("ServerUser"), Key("SSHUser")}).value_or(QString());
        // With neither switch nor key text the password is used; the switch alone means the agent;
        // any key text means a key file. A bare name not found in ~/.ssh still gives keyFile, with
        // an empty keyPath.
        ssh.auth = !usesKey ? SSHAuth::password : keyText.isEmpty() ? SSHAuth::agent : SSHAuth::keyFile;
        ssh.keyPath = keyPathFor(keyText);
        config.ssh = ssh;
    }

    // Comes last so that it sees the final host, whether from an address or from the host field.
    if (*kind == DatabaseKind::mongo && hostBreaksMongoAddress(config.host)) {
        result.include = false;
        result.note = QStringLiteral("Host name not usable in a MongoDB address");
    }
    return finish(config);
}

// The outer loop runs over the keys, so their order decides and not the order in the file. Empty
// text or an unusable type moves on to the next key: with an empty DatabaseHost and Host "db1" the
// result is "db1". Returned text is therefore not empty when it came from a text value.
std::optional<QString> TablePlusImport::string(const TablePlusEntry &entry, std::initializer_list<QLatin1StringView> keys)
{
    for (const QLatin1StringView key : keys) {
        for (const auto &[name, value] : entry) {
            if (name != key)
                continue;
            if (value.type == TablePlusValue::Type::text && !value.text.isEmpty())
                return value.text;
            if (value.type == TablePlusValue::Type::number || value.type == TablePlusValue::Type::boolean)
                return value.text;
            // Only the first value under a name counts; a repeated name further on is not looked
            // at.
            break;
        }
    }
    // Runs only when no exact name gave a value, and accepts text alone, not numbers or Booleans.
    for (const QLatin1StringView key : keys) {
        for (const auto &[name, value] : entry) {
            if (name.compare(key, Qt::CaseInsensitive) != 0)
                continue;
            if (value.type == TablePlusValue::Type::text && !value.text.isEmpty())
                return value.text;
            break;
        }
    }
    return std::nullopt;
}

// The first key present with a usable type decides, even when it says false: isReadOnly = false
// wins over ReadOnly = true. Names must match exactly, and text other than "1" or "true" counts as
// false.
bool TablePlusImport::flag(const TablePlusEntry &entry, std::initializer_list<QLatin1StringView> keys)
{
    for (const QLatin1StringView key : keys) {
        for (const auto &[name, value] : entry) {
            if (name != key)
                continue;
            switch (value.type) {
            case TablePlusValue::Type::boolean:
            case TablePlusValue::Type::number: return value.flag;
            case TablePlusValue::Type::text:
                return value.text == u"1" || value.text.compare(QLatin1StringView("true"), Qt::CaseInsensitive) == 0;
            case TablePlusValue::Type::other: break;
            }
            // The break inside the switch leaves only the switch; this one ends the search for
            // this key and goes on to the next.
            break;
        }
    }
    return false;
}

// Absent parts drop their separator as well: "db1", 1521 and "orcl" give "db1:1521/orcl", and
// without a port "db1/orcl".
QString TablePlusImport::exportedServer(const TablePlusEntry &entry)
{
    QString text = string(entry, {Key("DatabaseHost"), Key("Host")}).value_or(QString());
    if (const std::optional<QString> port = string(entry, {Key("DatabasePort"), Key("Port")}))
        text += u':' + *port;
    if (const std::optional<QString> database = string(entry, {Key("DatabaseName"), Key("Database")}))
        text += u'/' + *database;
    return text;
}

QString TablePlusImport::Candidate::serverText() const
{
    if (unsupportedServer)
        return *unsupportedServer;
    if (config.kind == DatabaseKind::sqlite)
        return config.filePath;
    QString text = config.host + u':' + QString::number(config.port) + u'/' + config.database;
    if (config.ssh)
        text += QStringLiteral(" via ssh");
    return text;
}

bool TablePlusImport::Candidate::matches(const ConnectionConfig &saved) const
{
    // Folder, colour, read-only mark, TLS mode and passwords are left out, so a saved connection
    // still matches after changes to those.
    const bool sameServer = saved.name == config.name && saved.kind == config.kind && saved.host == config.host
        && saved.port == config.port && saved.user == config.user && saved.database == config.database
        && saved.filePath == config.filePath;
    if (!sameServer || saved.ssh.has_value() != config.ssh.has_value())
        return false;
    // Both sides agree on having SSH at this point, so testing saved.ssh alone allows both to be
    // dereferenced.
    return !saved.ssh || (saved.ssh->host == config.ssh->host && saved.ssh->port == config.ssh->port
                          && saved.ssh->user == config.ssh->user);
}

} // namespace marlox
