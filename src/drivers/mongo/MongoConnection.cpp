/*
 * Opens, uses and closes a MongoDB client, with all use of the client confined to one serial
 * queue. `open` builds the URI, creates the client on the queue and proves the server reachable
 * with a first command before it hands the connection out. From then on commands go through
 * `command` and cursors through `drain`, both of which turn library errors into exceptions. The
 * cancel flag is the one piece of state shared with other threads, under its own lock. Once the
 * client is released, `requireClient` makes later work fail instead of using a null pointer.
 */
#include "drivers/mongo/MongoConnection.h"

#include "drivers/mongo/MongoHandles.h"
#include "model/ConnectionString.h"

#include <QRegularExpression>

#include <mutex>

namespace marlox {

namespace {

// libmongoc writes its warnings to stderr by default, URIs included; they go through Qt's
// log instead, with any password masked, and the chatter below warnings is dropped.
void logLibraryMessage(mongoc_log_level_t level, const char *domain, const char *message, void *)
{
    // In libmongoc a higher number means a less severe level.
    if (level > MONGOC_LOG_LEVEL_WARNING)
        return;
    qWarning("%s: %s", domain, qPrintable(MongoConnection::maskPassword(QString::fromUtf8(message))));
}

// May be called for every connection; the work is done once per process, even when two connections
// open at the same time. The handler is set before mongoc_init so that messages from the
// initialisation take the same route.
void initialiseLibrary()
{
    static std::once_flag once;
    std::call_once(once, [] {
        mongoc_log_set_handler(logLibraryMessage, nullptr);
        mongoc_init();
    });
}

// Decides only whether the certificate file is handed to the client; the other modes ignore a
// configured one.
bool usesTLS(const ConnectionConfig &config)
{
    return config.sslMode == SSLMode::require || config.sslMode == SSLMode::verifyFull;
}

} // namespace

MongoConnection::MongoConnection(const ConnectionConfig &config)
    : m_defaultDatabase(config.database.isEmpty() ? QStringLiteral("test") : config.database),
      m_readOnly(config.readOnly)
{
}

MongoConnection::~MongoConnection()
{
    // The last reference may be dropped by work on the queue itself. Waiting for the queue from
    // there would be waiting for itself, so the client is then released directly.
    if (m_queue.isCurrentThread())
        releaseClient();
    else
        m_queue.runAndWait([this] { releaseClient(); });
}

// Must run on the queue. Resetting the pointer makes a second call harmless, so `close` followed
// by the destructor destroys the client once.
void MongoConnection::releaseClient()
{
    if (m_client)
        mongoc_client_destroy(m_client);
    m_client = nullptr;
}

QString MongoConnection::uri(const ConnectionConfig &config, const std::optional<QString> &password,
                             std::optional<quint16> tunnelPort)
{
    // Works on a copy, since the tunnel replaces host and port for this URI only.
    ConnectionConfig target = config;
    if (tunnelPort) {
        // The tunnel ends on one local port: no SRV lookup through it.
        target.host = QStringLiteral("127.0.0.1");
        target.port = *tunnelPort;
        target.extra.remove(QStringLiteral("srv"));
    }
    QString text = ConnectionString::render(target, password);
    // A host list keeps replica-set discovery; a single host is talked to directly.
    if (target.extra.value(QStringLiteral("srv")) != u"true" && !target.host.contains(u','))
        text += (text.contains(u'?') ? u'&' : u'?') + QStringLiteral("directConnection=true");
    // Options need the path separator even without a database name, or the URI is refused.
    if (target.database.isEmpty() && text.contains(u'?'))
        text.insert(text.indexOf(u'?'), u'/');
    return text;
}

QString MongoConnection::maskPassword(const QString &text)
{
    static const QRegularExpression password(QStringLiteral("(?<=:)[^:@/]+(?=@)"));
    QString masked = text;
    return masked.replace(password, QStringLiteral("***"));
}

QCoro::Task<std::shared_ptr<MongoConnection>> MongoConnection::open(ConnectionConfig config,
                                                                    std::optional<QString> password,
                                                                    std::optional<quint16> tunnelPort)
{
    // The constructor is private, so std::make_shared cannot be used.
    std::shared_ptr<MongoConnection> connection(new MongoConnection(config));
    const QString address = uri(config, password, tunnelPort);
    const QString caFile = usesTLS(config) ? config.sslRootCert : QString();
    const bool noPassword = !password.has_value();
    auto body = [target = connection.get(), address, caFile, noPassword] {
        // Creating the client does not yet talk to the server; buildInfo is the first exchange, so
        // a wrong host or password shows up there.
        target->connectClient(address, caFile);
        Reply info;
        try {
            info = target->command(QStringLiteral("admin"), QStringLiteral(R"({"buildInfo": 1})"));
        } catch (const DatabaseError &error) {
            // Already on the queue, so the client is destroyed directly; the null keeps the
            // destructor from destroying it again.
            mongoc_client_destroy(target->m_client);
            target->m_client = nullptr;
            // The error is rebuilt with its codes, because both the message and the added URI must
            // be masked before they are shown.
            DatabaseError failure(maskPassword(error.message));
            failure.sqlState = error.sqlState;
            failure.codeKind = error.codeKind;
            failure.detail = QStringLiteral("URI: ") + maskPassword(address)
                + (noPassword ? QStringLiteral(" (no password found in Keychain)") : QString());
            throw failure;
        }
        for (const MongoField &field : info.fields) {
            if (field.key == u"version") {
                if (field.value)
                    target->m_serverInfo = QStringLiteral("MongoDB ") + *field.value;
                break;
            }
        }
    };
    co_await onQueue(connection->m_queue, {}, {}, body);
    co_return connection;
}

void MongoConnection::connectClient(const QString &address, const QString &caFile)
{
    initialiseLibrary();
    bson_error_t error;
    MongoURIPtr parsed(mongoc_uri_new_with_error(address.toUtf8().constData(), &error));
    if (!parsed)
        throw DatabaseError(maskPassword(QString::fromUtf8(error.message)));
    // Set after parsing, so these limits of 10 and 8 seconds replace any that the URI carries.
    mongoc_uri_set_option_as_int32(parsed.get(), MONGOC_URI_CONNECTTIMEOUTMS, 10000);
    mongoc_uri_set_option_as_int32(parsed.get(), MONGOC_URI_SERVERSELECTIONTIMEOUTMS, 8000);
    // The URI names the certificate as "sslrootcert", which libmongoc does not read; the
    // trust anchor is handed over under libmongoc's own name.
    if (!caFile.isEmpty())
        mongoc_uri_set_option_as_utf8(parsed.get(), MONGOC_URI_TLSCAFILE, caFile.toUtf8().constData());
    mongoc_client_t *client = mongoc_client_new_from_uri_with_error(parsed.get(), &error);
    if (!client)
        throw DatabaseError(maskPassword(QString::fromUtf8(error.message)));
    // The name is sent in the first handshake and so has to be set before any command. `m_client`
    // is assigned last: every failure above leaves it null.
    mongoc_client_set_appname(client, "Marlox");
    m_client = client;
}

void MongoConnection::requireClient() const
{
    if (!m_client)
        throw DatabaseError(QStringLiteral("Connection lost"));
}

MongoConnection::Reply MongoConnection::command(const QString &database, const QString &json)
{
    // Checked before the JSON is read, so a closed connection is reported as such even if the text
    // is invalid too.
    requireClient();
    const BsonPtr document = MongoDocuments::bsonFrom(json);
    return command(database, *document);
}

MongoConnection::Reply MongoConnection::command(const QString &database, const bson_t &document)
{
    requireClient();
    bson_t reply;
    bson_error_t error;
    const bool ok = mongoc_client_command_simple(m_client, database.toUtf8().constData(), &document, nullptr,
                                                 &reply, &error);
    // The library fills `reply` on failure as well, so it is destroyed on both paths. The heap
    // copy is what the caller's Reply owns.
    BsonPtr owned(bson_copy(&reply));
    bson_destroy(&reply);
    if (!ok)
        throw mongoError(error);
    // The order matters: braces evaluate from left to right, so both texts are read from `owned`
    // before it is moved away.
    Reply result{MongoDocuments::relaxedJSON(owned.get()), MongoDocuments::fields(owned.get()), std::move(owned)};
    return result;
}

bool MongoConnection::cancelRequested() const
{
    std::lock_guard guard(m_cancelLock);
    return m_cancelFlag;
}

// Takes the lock but not the queue, which the read to be stopped is occupying.
void MongoConnection::cancel()
{
    std::lock_guard guard(m_cancelLock);
    m_cancelFlag = true;
}

// Reads a cursor that the caller keeps and must destroy. The flag is looked at once per document,
// so a wait for the server's next batch is not interrupted.
MongoConnection::Drained MongoConnection::drain(mongoc_cursor_t *cursor, std::optional<qint64> limit)
{
    Drained drained;
    const bson_t *document = nullptr;
    while (mongoc_cursor_next(cursor, &document)) {
        if (cancelRequested())
            throw DatabaseError::cancelledError();
        // With a limit of 2, a third document sets `truncated`; exactly two leave it false.
        // Documents read before a cancel or an error are dropped with the exception.
        if (limit && drained.documents.size() >= *limit) {
            // One document more than asked for existed: the rest stays on the server.
            drained.truncated = true;
            return drained;
        }
        drained.documents.append(MongoDocuments::fields(document));
    }
    bson_error_t error;
    // The loop ends the same way at the last document and on a failure; only this call tells them
    // apart.
    if (mongoc_cursor_error(cursor, &error))
        throw mongoError(error);
    return drained;
}

void MongoConnection::close()
{
    m_queue.runAndWait([this] { releaseClient(); });
}

QCoro::Task<void> MongoConnection::closeAsync()
{
    const auto self = keepAlive();
    // Suspends the caller instead of blocking its thread, which is why the connection must be held
    // until the release has run.
    co_await onQueue(m_queue, {}, {}, [this] { releaseClient(); });
}

} // namespace marlox
