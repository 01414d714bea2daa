#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class QTcpServer;
class QTcpSocket;

namespace marlox::test {

// A scripted chat-completions server on a free loopback port, standing in for a local
// model server. GET /models lists the models set; each POST /chat/completions takes the
// next scripted answer (a one-piece "OK" stream when none is left). Every request is
// recorded. Runs on the GUI thread: tests keep the event loop turning while they wait.
class ScriptedModelServer : public QObject {
public:
    struct Answer {
        enum class Kind {
            stream,          // SSE pieces, then [DONE]
            json,            // a non-streamed answer whose message content is `content`
            httpError,       // `status` with `body`
            disconnect,      // SSE pieces, then the connection drops without [DONE]
            hang,            // headers never come
            redirect,        // 307 to `location`
        };
        Kind kind = Kind::stream;
        QStringList pieces;
        int delayMs = 0; // between pieces
        QString content;
        int status = 200;
        QByteArray body;
        QString location;

        static Answer streamed(QStringList pieces, int delayMs = 0) { return {Kind::stream, std::move(pieces), delayMs}; }
        static Answer structured(QString content) { return {Kind::json, {}, 0, std::move(content)}; }
        static Answer error(int status, QByteArray body) { return {Kind::httpError, {}, 0, {}, status, std::move(body)}; }
        static Answer droppedAfter(QStringList pieces) { return {Kind::disconnect, std::move(pieces)}; }
        static Answer hanging() { return {Kind::hang}; }
        static Answer redirectTo(QString location) { return {Kind::redirect, {}, 0, {}, 307, {}, std::move(location)}; }
    };

    struct Request {
        QString method;
        QString path;
        QByteArray body;
        QJsonObject json() const;
    };

    explicit ScriptedModelServer(QObject *parent = nullptr);
    ~ScriptedModelServer() override;

    quint16 port() const;
    // "http://127.0.0.1:<port>/v1"
    QString baseURL() const;

    void setModels(QStringList ids) { m_models = std::move(ids); }
    // Replaces the model list's answer (a hang or a redirect); a stream kind restores it.
    void setModelsAnswer(Answer answer) { m_modelsAnswer = std::move(answer); }
    void enqueue(Answer answer) { m_answers.append(std::move(answer)); }

    const QList<Request> &requests() const { return m_requests; }
    QList<Request> chatRequests() const;
    // Connections accepted so far, requests or not.
    int connections() const { return m_connections; }

private:
    void readFrom(QTcpSocket *socket);
    void answer(QTcpSocket *socket, const Request &request);
    void play(QTcpSocket *socket, const Answer &answer, bool chat);
    void streamPieces(QTcpSocket *socket, QStringList pieces, int delayMs, bool finish);

    QTcpServer *m_server;
    QStringList m_models{QStringLiteral("tovarin-test:latest")};
    Answer m_modelsAnswer;
    QList<Answer> m_answers;
    QList<Request> m_requests;
    int m_connections = 0;
};

} // namespace marlox::test
