/*
 * Plays an HTTP/1.1 server from a script over plain sockets. An accepted socket gathers bytes in
 * readFrom until one request is whole; the request is recorded and passed to answer, which chooses
 * a reply by method and path, and play writes it in the form its kind asks for. Streams with a
 * delay go on in streamPieces, which comes back through a timer and so needs a turning event loop.
 * A connection serves one request, and the scripted chat answers are used up in the order they
 * were queued.
 */
#include "support/ScriptedModelServer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace marlox::test {

namespace {

QByteArray response(int status, const QByteArray &reason, const QByteArray &contentType, const QByteArray &body,
                    const QByteArray &extraHeaders = {})
{
    // Content-Length counts the bytes of the body, not its characters. Each extra header must
    // bring its own line end, since the Connection line follows it directly.
    return "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\nContent-Type: " + contentType
        + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n" + extraHeaders
        + "Connection: close\r\n\r\n" + body;
}

QByteArray sseEvent(const QString &piece)
{
    const QJsonObject chunk{{QStringLiteral("choices"),
                             QJsonArray{QJsonObject{{QStringLiteral("index"), 0},
                                                    {QStringLiteral("delta"), QJsonObject{{QStringLiteral("content"), piece}}}}}}};
    // Compact JSON has no line breaks, so the event fits on one data line; the blank line after it
    // ends the event.
    return "data: " + QJsonDocument(chunk).toJson(QJsonDocument::Compact) + "\n\n";
}

} // namespace

// A body that is not a JSON object gives an empty object.
QJsonObject ScriptedModelServer::Request::json() const { return QJsonDocument::fromJson(body).object(); }

ScriptedModelServer::ScriptedModelServer(QObject *parent) : QObject(parent), m_server(new QTcpServer(this))
{
    // Port 0 lets the system pick a free port, which port() then reads back from the listening
    // socket.
    m_server->listen(QHostAddress::LocalHost, 0);
    connect(m_server, &QTcpServer::newConnection, this, [this] {
        // One signal can stand for several pending connections, so the queue is emptied each time.
        while (QTcpSocket *socket = m_server->nextPendingConnection()) {
            ++m_connections;
            socket->setParent(this);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

ScriptedModelServer::~ScriptedModelServer() = default;

quint16 ScriptedModelServer::port() const { return m_server->serverPort(); }

QString ScriptedModelServer::baseURL() const { return QStringLiteral("http://127.0.0.1:%1/v1").arg(port()); }

QList<ScriptedModelServer::Request> ScriptedModelServer::chatRequests() const
{
    QList<Request> chat;
    for (const Request &request : m_requests) {
        if (request.path.endsWith(u"/chat/completions"))
            chat << request;
    }
    return chat;
}

void ScriptedModelServer::readFrom(QTcpSocket *socket)
{
    // The bytes so far are kept as a property of the socket, so a request split over several reads
    // is put together per connection.
    QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
    socket->setProperty("buffer", buffer);
    const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return;
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    qsizetype length = 0;
    for (const QByteArray &line : lines) {
        // 15 is the length of "content-length:", compared in lower case because header names
        // ignore case. Without this header the length stays 0 and the body is taken as empty.
        if (line.toLower().startsWith("content-length:"))
            length = line.mid(15).trimmed().toLongLong();
    }
    // The 4 is the blank-line separator: with the header end at 100 and a length of 20, the
    // request is whole at 124 bytes.
    if (buffer.size() < headerEnd + 4 + length)
        return;
    // value() gives an empty text for a missing part, so a malformed request line ends up at the
    // 404 answer.
    const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
    Request request{QString::fromLatin1(requestLine.value(0)), QString::fromLatin1(requestLine.value(1)),
                    buffer.mid(headerEnd + 4, length)};
    socket->setProperty("buffer", QByteArray());
    // No further request is read from this connection, in keeping with the "Connection: close" of
    // the replies.
    disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
    // Recorded before it is answered, so a request that is left hanging shows up in requests()
    // too.
    m_requests.append(request);
    answer(socket, request);
}

void ScriptedModelServer::answer(QTcpSocket *socket, const Request &request)
{
    if (request.method == u"GET" && request.path.endsWith(u"/models")) {
        // The default answer has the kind stream, which here means the ordinary list built from
        // m_models.
        if (m_modelsAnswer.kind != Answer::Kind::stream) {
            play(socket, m_modelsAnswer, false);
            return;
        }
        QJsonArray data;
        for (const QString &id : m_models)
            data.append(QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("object"), QStringLiteral("model")}});
        socket->write(response(200, "OK", "application/json",
                               QJsonDocument(QJsonObject{{QStringLiteral("object"), QStringLiteral("list")},
                                                         {QStringLiteral("data"), data}})
                                   .toJson(QJsonDocument::Compact)));
        socket->disconnectFromHost();
        return;
    }
    if (request.method == u"POST" && request.path.endsWith(u"/chat/completions")) {
        const Answer next = m_answers.isEmpty() ? Answer::streamed({QStringLiteral("OK")}) : m_answers.takeFirst();
        play(socket, next, true);
        return;
    }
    socket->write(response(404, "Not Found", "application/json", R"({"error":{"message":"not found"}})"));
    socket->disconnectFromHost();
}

void ScriptedModelServer::play(QTcpSocket *socket, const Answer &answer, bool chat)
{
    switch (answer.kind) {
    case Answer::Kind::stream:
    // Shares the headers with a full stream; only the `finish` flag passed on tells the two
    // endings apart.
    case Answer::Kind::disconnect:
        Q_UNUSED(chat);
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nCache-Control: no-cache\r\n"
                      "Connection: close\r\n\r\n");
        streamPieces(socket, answer.pieces, answer.delayMs, answer.kind == Answer::Kind::stream);
        return;
    case Answer::Kind::json: {
        const QJsonObject body{
            {QStringLiteral("object"), QStringLiteral("chat.completion")},
            {QStringLiteral("choices"),
             QJsonArray{QJsonObject{{QStringLiteral("index"), 0},
                                    {QStringLiteral("finish_reason"), QStringLiteral("stop")},
                                    {QStringLiteral("message"), QJsonObject{{QStringLiteral("role"), QStringLiteral("assistant")},
                                                                             {QStringLiteral("content"), answer.content}}}}}}};
        socket->write(response(200, "OK", "application/json", QJsonDocument(body).toJson(QJsonDocument::Compact)));
        socket->disconnectFromHost();
        return;
    }
    case Answer::Kind::httpError:
        socket->write(response(answer.status, "Error", "application/json", answer.body));
        socket->disconnectFromHost();
        return;
    case Answer::Kind::hang:
        return; // the client's inactivity timeout has to end it
    case Answer::Kind::redirect:
        // A 307 asks the client to repeat the same method and body at the new location.
        socket->write(response(307, "Temporary Redirect", "text/plain", {},
                               "Location: " + answer.location.toUtf8() + "\r\n"));
        socket->disconnectFromHost();
        return;
    }
}

void ScriptedModelServer::streamPieces(QTcpSocket *socket, QStringList pieces, int delayMs, bool finish)
{
    // The client can leave during a delay, and its socket is then deleted. The guard turns null in
    // that case and the timer's call does nothing.
    const QPointer<QTcpSocket> guard(socket);
    // Without a delay all pieces are written here, and the ending below follows in the same call.
    while (!pieces.isEmpty() && delayMs == 0)
        socket->write(sseEvent(pieces.takeFirst()));
    if (pieces.isEmpty()) {
        if (finish) {
            socket->write("data: [DONE]\n\n");
            socket->disconnectFromHost();
        } else {
            // abort() throws away what is still unsent, so the pieces are pushed out first;
            // otherwise the client could miss some of them.
            socket->flush();
            socket->waitForBytesWritten(1000);
            socket->abort();
        }
        return;
    }
    // One piece per call, the rest handed on by copy. Pieces "a" and "b" with a delay of 50 send
    // "a" at once, "b" after 50 ms and the ending after 100 ms.
    socket->write(sseEvent(pieces.takeFirst()));
    socket->flush();
    QTimer::singleShot(delayMs, this, [this, guard, pieces, delayMs, finish] {
        if (guard)
            streamPieces(guard, pieces, delayMs, finish);
    });
}

} // namespace marlox::test
