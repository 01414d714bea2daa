/*
 * Talks over HTTP to a model server on this computer and finds out whether it can be used.
 * checkAvailability asks for the model list, picks a model from it and remembers both its name and
 * the verdict. Requests of either kind get their address, timeout and headers from prepare.
 * Failures come back as an unavailable result with a reason, not as exceptions.
 */
#include "platform/LanguageModel.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <QCoroSignal>

#include <algorithm>

namespace marlox {

namespace {

using Reason = LanguageModelAvailability::Reason;

bool matchesModel(const QString &listed, const QString &wanted)
{
    static const QString latest = QStringLiteral(":latest");
    // Either side may leave out the tag: "small" matches "small:latest" both ways, but "small:v2"
    // matches neither.
    return listed == wanted || listed == wanted + latest || listed + latest == wanted;
}

} // namespace

LanguageModel::LanguageModel(LanguageModelConfig config)
    : m_config(std::move(config)), m_network(std::make_unique<QNetworkAccessManager>())
{
    // The system proxy settings apply even to loopback addresses, and a redirect could
    // point anywhere: neither may carry the conversation off this computer.
    m_network->setProxy(QNetworkProxy::NoProxy);
    m_network->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

LanguageModel::~LanguageModel() = default;

void LanguageModel::prepare(QNetworkRequest &request, const QString &path, std::chrono::milliseconds timeout) const
{
    // Requires a base URL, as the optional is dereferenced unchecked. A base path of "/v1" and
    // "/models" give "/v1/models".
    QUrl url = *m_config.baseURL;
    url.setPath(url.path() + path);
    request.setUrl(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(int(timeout.count()));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
}

QNetworkReply *LanguageModel::get(const QString &path)
{
    QNetworkRequest request;
    // The probe takes the shorter of the two timeouts, so a short configured one applies here too.
    prepare(request, path, std::min<std::chrono::milliseconds>(kProbeTimeout, m_config.transferTimeout));
    return m_network->get(request);
}

QNetworkReply *LanguageModel::post(const QString &path, const QByteArray &body)
{
    // Callers must check for null, which means that no server address was accepted.
    if (!m_config.baseURL)
        return nullptr;
    QNetworkRequest request;
    prepare(request, path, m_config.transferTimeout);
    return m_network->post(request, body);
}

QString LanguageModel::transportFailure(const QNetworkReply &reply)
{
    // Qt cancels a request that exceeds its transfer timeout, so a server that went silent ends up
    // here.
    if (reply.error() == QNetworkReply::OperationCanceledError)
        return QStringLiteral("The local model server stopped answering.");
    return QStringLiteral("The local model server on this computer could not be reached: ") + reply.errorString();
}

LanguageModelAvailability LanguageModel::remember(LanguageModelAvailability availability)
{
    m_availability = availability;
    return availability;
}

QCoro::Task<LanguageModelAvailability> LanguageModel::checkAvailability()
{
    // Keeps the object, and with it the network manager, alive while the coroutine is suspended,
    // even if the caller lets go. The object must already be owned by a shared_ptr.
    const std::shared_ptr<LanguageModel> self = shared_from_this();
    if (!m_config.baseURL) {
        co_return remember(LanguageModelAvailability::unavailable(
            Reason::other, QStringLiteral("TOVARIN_LLM_URL (%1) is not on this computer; the assistant only talks to a "
                                          "server on 127.0.0.1, ::1 or localhost.")
                               .arg(m_config.refusedURL)));
    }

    QNetworkReply *reply = get(QStringLiteral("/models"));
    // finished is also emitted after errors and timeouts, so the coroutine resumes in those cases
    // as well.
    co_await qCoro(reply, &QNetworkReply::finished);
    // The deletion waits for the event loop, so the reply can still be read below as long as no
    // further co_await is added.
    reply->deleteLater();

    // With no HTTP response the attribute is empty and converts to 0, which separates an
    // unreachable server from one that refuses.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status == 0) {
        co_return remember(LanguageModelAvailability::unavailable(Reason::serviceNotRunning, transportFailure(*reply)));
    }
    // Redirects are not followed, so a 3xx answer counts as a failure here.
    if (status < 200 || status >= 300) {
        co_return remember(LanguageModelAvailability::unavailable(
            Reason::other, QStringLiteral("The local model server answered the model list with HTTP status %1.").arg(status)));
    }

    const QJsonDocument document = QJsonDocument::fromJson(reply->readAll());
    // Invalid JSON gives an empty object, so this check catches it too. An empty array passes and
    // ends as a missing model.
    if (!document.object().value(QStringLiteral("data")).isArray()) {
        co_return remember(LanguageModelAvailability::unavailable(
            Reason::other, QStringLiteral("The local model server sent a model list Tovarin cannot read.")));
    }
    QStringList listed;
    for (const QJsonValue &entry : document.object().value(QStringLiteral("data")).toArray()) {
        const QString id = entry.toObject().value(QStringLiteral("id")).toString();
        if (!id.isEmpty())
            listed << id;
    }

    std::optional<QString> chosen;
    if (m_config.model) {
        for (const QString &id : listed) {
            if (matchesModel(id, *m_config.model)) {
                // Takes the server's spelling, not the configured one; the first match in list
                // order wins.
                chosen = id;
                break;
            }
        }
    } else if (!listed.isEmpty()) {
        chosen = listed.first();
    }
    if (!chosen) {
        co_return remember(LanguageModelAvailability::unavailable(Reason::modelNotPresent, m_config.model.value_or(QString())));
    }
    // Set only on success, so a failed check leaves the name found earlier.
    m_modelName = *chosen;
    co_return remember(LanguageModelAvailability::available());
}

} // namespace marlox
