#pragma once

#include "platform/LanguageModelConfig.h"

#include <QByteArray>
#include <QString>

#include <QCoroTask>

#include <memory>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;

namespace marlox {

// Whether the local model can answer now, and why not.
struct LanguageModelAvailability {
    enum class Reason {
        serviceNotRunning, // nothing answers at the base URL
        modelNotPresent,   // the server answers but lists no usable model
        other,             // anything else; `detail` says what
    };

    std::optional<Reason> unavailableReason; // absent: available
    QString detail;

    bool isAvailable() const { return !unavailableReason; }
    static LanguageModelAvailability available() { return {}; }
    static LanguageModelAvailability unavailable(Reason reason, QString detail = {}) { return {reason, std::move(detail)}; }

    friend bool operator==(const LanguageModelAvailability &, const LanguageModelAvailability &) = default;
};

// The local model server that speaks the OpenAI-compatible chat-completions protocol
// (GET /models, POST /chat/completions) on this computer. It never follows a redirect
// and never goes through a proxy, so requests cannot be sent off the loopback address the
// configuration allows. Lives on the GUI thread; held by shared pointer so that a request
// in flight keeps it alive.
class LanguageModel : public std::enable_shared_from_this<LanguageModel> {
public:
    // A probe waits no longer than this for a silent server.
    static constexpr std::chrono::seconds kProbeTimeout{10};

    explicit LanguageModel(LanguageModelConfig config = LanguageModelConfig::fromEnvironment());
    ~LanguageModel();
    LanguageModel(const LanguageModel &) = delete;
    LanguageModel &operator=(const LanguageModel &) = delete;

    const LanguageModelConfig &config() const { return m_config; }
    // What the newest probe found; "other" before the first one.
    const LanguageModelAvailability &availability() const { return m_availability; }
    // Asks the server for its models: the configured one (with or without ":latest"),
    // else the first listed, becomes the model requests name.
    QCoro::Task<LanguageModelAvailability> checkAvailability();
    const QString &modelName() const { return m_modelName; }

    // A POST of a JSON body to a path under the base URL; the caller owns the reply.
    // Nothing when the base URL was refused.
    QNetworkReply *post(const QString &path, const QByteArray &body);
    // The message of a reply that failed below HTTP: the server could not be reached or
    // stopped answering.
    static QString transportFailure(const QNetworkReply &reply);

private:
    QNetworkReply *get(const QString &path);
    // Keeps the probe's answer and hands back a copy: a co_return of the member itself
    // would be moved from.
    LanguageModelAvailability remember(LanguageModelAvailability availability);
    void prepare(QNetworkRequest &request, const QString &path, std::chrono::milliseconds timeout) const;

    LanguageModelConfig m_config;
    std::unique_ptr<QNetworkAccessManager> m_network;
    LanguageModelAvailability m_availability =
        LanguageModelAvailability::unavailable(LanguageModelAvailability::Reason::other);
    QString m_modelName;
};


} // namespace marlox
