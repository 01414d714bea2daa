#include "drivers/mysql/MySQLClient.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <mysql.h>

#include <mutex>

namespace marlox {

namespace {

// The library's global state must be set up once before handles are made on several
// threads (the main connection's queue and the threads that send kills).
void initLibrary()
{
    static std::once_flag once;
    std::call_once(once, [] { mysql_library_init(0, nullptr, nullptr); });
}

QString trimmedText(const char *text)
{
    return QString::fromUtf8(text ? text : "").trimmed();
}

void setOption(MYSQL *handle, mysql_option option, const void *value)
{
    // Every option used here is known to this connector version; a refusal would only
    // mean a newer library renamed it, and connecting then reports what is wrong.
    mysql_optionsv(handle, option, value);
}

// The connector has no keepalive option of its own: the socket gets the same probes as
// a PostgreSQL connection, so that a peer that vanished ends a quiet read in about 40 s
// while a long statement on a live server is left alone.
void keepAlive(my_socket socket)
{
    const int on = 1;
    const int idleSeconds = 20;
    const int intervalSeconds = 5;
    const int probes = 4;
    ::setsockopt(socket, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    ::setsockopt(socket, IPPROTO_TCP, TCP_KEEPIDLE, &idleSeconds, sizeof idleSeconds);
    ::setsockopt(socket, IPPROTO_TCP, TCP_KEEPINTVL, &intervalSeconds, sizeof intervalSeconds);
    ::setsockopt(socket, IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof probes);
}

MySQLHandle connectOnce(const MySQLParams &params)
{
    initLibrary();
    MySQLHandle handle(mysql_init(nullptr));
    if (!handle)
        throw DatabaseError(QStringLiteral("mysql_init failed"));
    MYSQL *h = handle.get();

    // No plugin folder is named: the connector's own one belongs to the system and no
    // user can write into it, so an authentication plugin a server asks for can only be
    // one the system installed.
    const unsigned int timeout = 10;
    setOption(h, MYSQL_OPT_CONNECT_TIMEOUT, &timeout);
    setOption(h, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    const my_bool enforceTLS = params.sslMode != SSLMode::disable;
    setOption(h, MYSQL_OPT_SSL_ENFORCE, &enforceTLS);
    const my_bool verify = params.sslMode == SSLMode::verifyFull;
    setOption(h, MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &verify);
    const unsigned int protocol = MYSQL_PROTOCOL_TCP;
    setOption(h, MYSQL_OPT_PROTOCOL, &protocol);
    // A CA file alone switches the connector to TLS, so "disable" does not pass it on.
    const QByteArray ca = params.sslRootCert.toUtf8();
    if (!ca.isEmpty() && params.sslMode != SSLMode::disable)
        setOption(h, MYSQL_OPT_SSL_CA, ca.constData());
    // LOAD DATA LOCAL lets the server name a file for the client to send: a hostile
    // server, or anyone on an unverified link, could read the user's files with it.
    const unsigned int localInfile = 0;
    setOption(h, MYSQL_OPT_LOCAL_INFILE, &localInfile);

    const QByteArray host = params.host.toUtf8();
    const QByteArray user = params.user.toUtf8();
    const QByteArray password = params.password.toUtf8();
    const QByteArray database = params.database.toUtf8();
    const unsigned long flags = CLIENT_MULTI_STATEMENTS | CLIENT_MULTI_RESULTS;
    if (!mysql_real_connect(h, host.constData(), user.constData(), password.constData(),
                            database.isEmpty() ? nullptr : database.constData(), params.port, nullptr,
                            flags)) {
        DatabaseError error(trimmedText(mysql_error(h)));
        error.sqlState = QString::fromLatin1(mysql_sqlstate(h));
        throw error;
    }
    if ((params.sslMode == SSLMode::require || params.sslMode == SSLMode::verifyFull) && !mysql_get_ssl_cipher(h))
        throw DatabaseError(QStringLiteral("SSL is required, but the connection is not encrypted."));
    keepAlive(mysql_get_socket(h));
    return handle;
}

} // namespace

void MySQLCloser::operator()(st_mysql *handle) const
{
    mysql_close(handle);
}

MySQLHandle openMySQL(const MySQLParams &params)
{
    try {
        return connectOnce(params);
    } catch (const DatabaseError &error) {
        if (params.sslMode != SSLMode::prefer || !error.message.contains(QLatin1String("server does not support it")))
            throw;
    }
    MySQLParams plain = params;
    plain.sslMode = SSLMode::disable;
    return connectOnce(plain);
}

MySQLServerIdentity MySQLServerIdentity::fromVersion(const QString &version)
{
    const bool mariaDB = version.toLower().contains(QLatin1String("mariadb"));
    return {mariaDB, (mariaDB ? QStringLiteral("MariaDB ") : QStringLiteral("MySQL ")) + version};
}

DatabaseError mysqlError(st_mysql *handle, bool cancelledForLimit)
{
    const unsigned code = mysql_errno(handle);
    DatabaseError error(trimmedText(mysql_error(handle)));
    error.sqlState = QString::fromLatin1(mysql_sqlstate(handle));
    error.cancelled = code == MySQLErrorCode::queryInterrupted
        || (code == MySQLErrorCode::lostDuringQuery && cancelledForLimit);
    // Over TLS a connection the server dropped first reads as a TLS error; the handle is
    // as unusable then as after any other loss.
    error.connectionLost = code == MySQLErrorCode::serverGone || code == MySQLErrorCode::lostDuringQuery
        || code == MySQLErrorCode::lostExtended || code == MySQLErrorCode::connectionKilled
        || code == MySQLErrorCode::tlsFailure;
    return error;
}

namespace {
constexpr unsigned kBinaryCharset = 63;
}

bool mysqlIsBinary(const st_mysql_field &field)
{
    if (field.charsetnr != kBinaryCharset)
        return false;
    switch (field.type) {
    case MYSQL_TYPE_TINY_BLOB:
    case MYSQL_TYPE_MEDIUM_BLOB:
    case MYSQL_TYPE_LONG_BLOB:
    case MYSQL_TYPE_BLOB:
    case MYSQL_TYPE_VAR_STRING:
    case MYSQL_TYPE_VARCHAR:
    case MYSQL_TYPE_STRING:
    case MYSQL_TYPE_GEOMETRY:
        return true;
    default:
        return false;
    }
}

QString mysqlTypeName(const st_mysql_field &field)
{
    const bool binary = field.charsetnr == kBinaryCharset;
    const char *name = nullptr;
    switch (unsigned(field.type)) {
    case MYSQL_TYPE_DECIMAL:
    case MYSQL_TYPE_NEWDECIMAL: name = "decimal"; break;
    case MYSQL_TYPE_TINY: name = "tinyint"; break;
    case MYSQL_TYPE_SHORT: name = "smallint"; break;
    case MYSQL_TYPE_LONG: name = "int"; break;
    case MYSQL_TYPE_FLOAT: name = "float"; break;
    case MYSQL_TYPE_DOUBLE: name = "double"; break;
    case MYSQL_TYPE_NULL: name = "null"; break;
    case MYSQL_TYPE_TIMESTAMP: name = "timestamp"; break;
    case MYSQL_TYPE_LONGLONG: name = "bigint"; break;
    case MYSQL_TYPE_INT24: name = "mediumint"; break;
    case MYSQL_TYPE_DATE:
    case MYSQL_TYPE_NEWDATE: name = "date"; break;
    case MYSQL_TYPE_TIME: name = "time"; break;
    case MYSQL_TYPE_DATETIME: name = "datetime"; break;
    case MYSQL_TYPE_YEAR: name = "year"; break;
    case MYSQL_TYPE_VARCHAR:
    case MYSQL_TYPE_VAR_STRING: name = binary ? "varbinary" : "varchar"; break;
    case MYSQL_TYPE_BIT: name = "bit"; break;
    case MYSQL_TYPE_JSON: name = "json"; break;
    case MYSQL_TYPE_ENUM: name = "enum"; break;
    case MYSQL_TYPE_SET: name = "set"; break;
    case MYSQL_TYPE_TINY_BLOB:
    case MYSQL_TYPE_MEDIUM_BLOB:
    case MYSQL_TYPE_LONG_BLOB:
    case MYSQL_TYPE_BLOB: name = binary ? "blob" : "text"; break;
    case MYSQL_TYPE_STRING: name = binary ? "binary" : "char"; break;
    case MYSQL_TYPE_GEOMETRY: name = "geometry"; break;
    default: return QStringLiteral("type") + QString::number(unsigned(field.type));
    }
    return QString::fromLatin1(name);
}

} // namespace marlox
