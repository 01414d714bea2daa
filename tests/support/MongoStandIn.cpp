/*
 * Answers MongoDB clients on the loopback interface from scripted replies. One thread accepts
 * connections and gives each its own thread in serve(), which reads a message, unpacks the
 * command, passes its BSON to answer() and wraps the returned document in the framing that fits
 * the request. Tests call reply() and received() from their own thread meanwhile, so m_lock guards
 * the replies and the record of commands. Shutting down depends on a fixed order of waking,
 * joining and closing, kept by the destructor.
 */
#include "support/MongoStandIn.h"

#include <QtEndian>

#include <bson/bson.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <optional>
#include <stdexcept>

namespace marlox::test {

namespace {

constexpr qint32 kOpReply = 1;
constexpr qint32 kOpQuery = 2004;
constexpr qint32 kOpMsg = 2013;

const char *const kHello = R"({"ismaster": true, "helloOk": true, "isWritablePrimary": true,
    "maxBsonObjectSize": 16777216, "maxMessageSizeBytes": 48000000, "maxWriteBatchSize": 100000,
    "minWireVersion": 0, "maxWireVersion": 17, "ok": 1})";

// recv may deliver less than asked for, so it is repeated until `size` bytes are in. A closed
// connection (0) and an error (negative) both give false; a size of 0 succeeds without reading.
bool readFully(int socket, char *buffer, qsizetype size)
{
    while (size > 0) {
        const ssize_t n = ::recv(socket, buffer, size_t(size), 0);
        if (n <= 0)
            return false;
        buffer += n;
        size -= n;
    }
    return true;
}

bool writeFully(int socket, const QByteArray &data)
{
    const char *p = data.constData();
    qsizetype left = data.size();
    while (left > 0) {
        // Without MSG_NOSIGNAL, sending to a client that has hung up would raise SIGPIPE, which by
        // default ends the whole test process.
        const ssize_t n = ::send(socket, p, size_t(left), MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        p += n;
        left -= n;
    }
    return true;
}

// The wire protocol's integers are little-endian whatever the host's byte order.
void appendInt32(QByteArray &out, qint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

qint32 readInt32(const char *p)
{
    return qFromLittleEndian<qint32>(p);
}

// Turns Extended JSON into BSON bytes. Text that does not parse becomes an error reply carrying
// the parser's message, so a mistake in a test's script shows up at the client.
QByteArray bsonBytes(const QString &json)
{
    const QByteArray utf8 = json.toUtf8();
    bson_error_t error;
    bson_t *document = bson_new_from_json(reinterpret_cast<const uint8_t *>(utf8.constData()), utf8.size(), &error);
    if (!document) {
        // A double quote in the parser's message would end the errmsg string early, so it becomes
        // a single one.
        const QString failure = QStringLiteral(R"({"ok": 0, "errmsg": "stand-in reply is no JSON: %1", "code": 1})")
                                    .arg(QString::fromUtf8(error.message).replace(u'"', u'\''));
        return bsonBytes(failure);
    }
    // A deep copy, because bson_destroy frees the buffer that bson_get_data points into.
    const QByteArray bytes(reinterpret_cast<const char *>(bson_get_data(document)), qsizetype(document->len));
    bson_destroy(document);
    return bytes;
}

// MongoDB takes a command's name from its first key, so this is what replies and received commands
// are filed under.
QString firstKey(const bson_t *document)
{
    bson_iter_t it;
    if (bson_iter_init(&it, document) && bson_iter_next(&it))
        return QString::fromUtf8(bson_iter_key(&it));
    return QString();
}

// Takes ownership of a string allocated by libbson, which has to be released with bson_free. A
// null gives an empty text.
QString asJson(char *json)
{
    const QString text = json ? QString::fromUtf8(json) : QString();
    bson_free(json);
    return text;
}

// The command of an OP_MSG body: the body document with every document sequence
// appended as an array under its identifier.
QByteArray opMsgCommand(const char *p, const char *end, quint32 flags)
{
    // Left in, the four trailing bytes would be read as the start of another section.
    if (flags & 1u)
        end -= 4; // checksum
    bson_t command = BSON_INITIALIZER;
    while (p < end) {
        const char kind = *p++;
        if (kind == 0) {
            // The size is read without moving `p`, because a BSON document's length is its own
            // first field and counts itself.
            const qint32 size = readInt32(p);
            bson_t body;
            if (bson_init_static(&body, reinterpret_cast<const uint8_t *>(p), size_t(size)))
                bson_concat(&command, &body);
            p += size;
        } else {
            // This size counts itself, the identifier with its terminator and the documents, so
            // the end is measured from the size field. Two 20-byte documents under "documents"
            // give 4 + 10 + 40 = 54.
            const qint32 size = readInt32(p);
            const char *sectionEnd = p + size;
            p += 4;
            const char *identifier = p;
            p += std::strlen(identifier) + 1;
            bson_t array;
            bson_append_array_begin(&command, identifier, -1, &array);
            for (int index = 0; p < sectionEnd; ++index) {
                const qint32 docSize = readInt32(p);
                bson_t document;
                // BSON stores an array as a document whose keys are the decimal indexes "0", "1"
                // and so on.
                if (bson_init_static(&document, reinterpret_cast<const uint8_t *>(p), size_t(docSize)))
                    bson_append_document(&array, QByteArray::number(index).constData(), -1, &document);
                p += docSize;
            }
            bson_append_array_end(&command, &array);
        }
    }
    const QByteArray bytes(reinterpret_cast<const char *>(bson_get_data(&command)), qsizetype(command.len));
    bson_destroy(&command);
    return bytes;
}

} // namespace

// Throws when no listening socket can be had, before any thread has started.
MongoStandIn::MongoStandIn()
{
    m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free one; getsockname then reads back which, for port() and
    // uri().
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
        || ::listen(m_listener, 16) != 0
        || ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        throw std::runtime_error("the MongoDB stand-in cannot listen on 127.0.0.1");
    m_port = ntohs(address.sin_port);
    reply(QStringLiteral("ping"), QStringLiteral(R"({"ok": 1})"));
    reply(QStringLiteral("buildInfo"), QStringLiteral(R"({"version": "7.0.5", "ok": 1})"));
    // Started last, so that the port and the default replies are in place before a client is
    // served.
    m_acceptor = std::thread([this] { acceptLoop(); });
}

MongoStandIn::~MongoStandIn()
{
    // Set before the listener is shut down, so that the accept loop, once woken, finds it and
    // ends.
    m_stopping = true;
    ::shutdown(m_listener, SHUT_RDWR);
    // From here on no connection can be added, so the lists below no longer change.
    m_acceptor.join();
    ::close(m_listener);
    {
        // The lock is let go before the joins: a connection thread may still need it in answer()
        // to finish, and holding it would block both sides for good.
        std::lock_guard guard(m_lock);
        for (int socket : m_sockets)
            ::shutdown(socket, SHUT_RDWR);
    }
    for (std::thread &connection : m_connections)
        connection.join();
    // Descriptors are closed only after their threads have ended. Closed earlier, a number could
    // be given to a new file while serve() still used it.
    for (int socket : m_sockets)
        ::close(socket);
}

QString MongoStandIn::uri() const
{
    return QStringLiteral("mongodb://127.0.0.1:%1").arg(m_port);
}

// A second call for the same command replaces the first. A reply already waiting out its delay is
// not affected, as answer() works on a copy.
void MongoStandIn::reply(const QString &command, const QString &json, std::chrono::milliseconds delay)
{
    std::lock_guard guard(m_lock);
    m_replies.insert(command, Recorded{json, delay});
}

QStringList MongoStandIn::received() const
{
    std::lock_guard guard(m_lock);
    QStringList documents;
    for (const Received &entry : m_received)
        documents.append(entry.relaxed);
    return documents;
}

// The name must match in exact case. Commands come in the order answer() recorded them, across all
// connections.
QStringList MongoStandIn::received(const QString &command) const
{
    std::lock_guard guard(m_lock);
    QStringList documents;
    for (const Received &entry : m_received) {
        if (entry.name == command)
            documents.append(entry.relaxed);
    }
    return documents;
}

QStringList MongoStandIn::receivedCanonical(const QString &command) const
{
    std::lock_guard guard(m_lock);
    QStringList documents;
    for (const Received &entry : m_received) {
        if (entry.name == command)
            documents.append(entry.canonical);
    }
    return documents;
}

void MongoStandIn::acceptLoop()
{
    while (!m_stopping) {
        const int socket = ::accept(m_listener, nullptr, nullptr);
        if (socket < 0)
            return;
        std::lock_guard guard(m_lock);
        // Checked again because the destructor may have begun while accept was returning; such a
        // connection is closed at once and gets no thread.
        if (m_stopping) {
            ::close(socket);
            return;
        }
        m_sockets.append(socket);
        m_connections.emplace_back([this, socket] { serve(socket); });
    }
}

// Records the command before looking for its reply, so commands that end in an error are kept as
// well. Runs on the connection's thread.
QByteArray MongoStandIn::answer(const QByteArray &commandBson)
{
    bson_t command;
    if (!bson_init_static(&command, reinterpret_cast<const uint8_t *>(commandBson.constData()), size_t(commandBson.size())))
        return bsonBytes(QStringLiteral(R"({"ok": 0, "errmsg": "unreadable command", "code": 1})"));
    const QString name = firstKey(&command);
    std::optional<Recorded> recorded;
    {
        std::lock_guard guard(m_lock);
        m_received.append({name, asJson(bson_as_relaxed_extended_json(&command, nullptr)),
                           asJson(bson_as_canonical_extended_json(&command, nullptr))});
        if (const auto found = m_replies.constFind(name); found != m_replies.constEnd())
            recorded = *found;
    }
    // A recorded reply goes before the built-in handshake, so a test can script its own. Clients
    // write the name as both "isMaster" and "ismaster", hence the comparison without case; the
    // lookup of recorded replies does mind case.
    if (!recorded && (name.compare(u"hello", Qt::CaseInsensitive) == 0 || name.compare(u"isMaster", Qt::CaseInsensitive) == 0))
        return bsonBytes(QString::fromUtf8(kHello));
    if (recorded) {
        // The lock is already released here, so a slow reply holds up its own connection but not
        // the others.
        std::this_thread::sleep_for(recorded->delay);
        return bsonBytes(recorded->json);
    }
    return bsonBytes(QStringLiteral(R"({"ok": 0, "errmsg": "no such command: '%1'", "code": 59, "codeName": "CommandNotFound"})")
                         .arg(name));
}

void MongoStandIn::serve(int socket)
{
    // Whatever ends the exchange, the client sees the connection close instead of waiting.
    struct Hangup {
        int socket;
        ~Hangup() { ::shutdown(socket, SHUT_RDWR); }
    } hangup{socket};
    for (;;) {
        char header[16];
        if (!readFully(socket, header, sizeof header))
            return;
        // The header is four 32-bit integers: total length, request id, the id being answered and
        // the opcode. The third has no use in a request and is skipped.
        const qint32 length = readInt32(header);
        const qint32 requestId = readInt32(header + 4);
        const qint32 opCode = readInt32(header + 12);
        // The length includes the 16 header bytes, so a smaller one would make the body's size
        // negative. The upper bound of 64 MiB keeps a nonsense length from allocating a huge
        // buffer.
        if (length < 16 || length > 64 * 1024 * 1024)
            return;
        QByteArray body(length - 16, Qt::Uninitialized);
        if (!readFully(socket, body.data(), body.size()))
            return;
        const char *p = body.constData();
        const char *end = p + body.size();

        QByteArray reply;
        if (opCode == kOpQuery) {
            p += 4;                   // flags
            p += std::strlen(p) + 1;  // full collection name
            p += 8;                   // skip and return counts
            // The document's leading length tells how many bytes to copy; whatever follows it in
            // the body is not read.
            const QByteArray document = answer(QByteArray(p, readInt32(p)));
            appendInt32(reply, 0);    // response flags
            reply.append(8, '\0');    // cursor id
            appendInt32(reply, 0);    // starting from
            appendInt32(reply, 1);    // number returned
            reply.append(document);
        } else if (opCode == kOpMsg) {
            const quint32 flags = qFromLittleEndian<quint32>(p);
            const QByteArray document = answer(opMsgCommand(p + 4, end, flags));
            // Flag bits of zero, then a section of kind 0, which holds the one reply document.
            appendInt32(reply, 0);
            reply.append('\0');
            reply.append(document);
        } else {
            return;
        }
        QByteArray message;
        // For {"ok": 1}, 13 bytes of BSON, an OP_MSG reply has 4 + 1 + 13 = 18 bytes and the
        // message 34.
        appendInt32(message, qint32(16 + reply.size()));
        appendInt32(message, requestId + 1000000);
        // The client pairs a reply with its request by this field, so it must repeat the request's
        // own id.
        appendInt32(message, requestId);
        appendInt32(message, opCode == kOpQuery ? kOpReply : kOpMsg);
        message.append(reply);
        if (!writeFully(socket, message))
            return;
    }
}

} // namespace marlox::test
