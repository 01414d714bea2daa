/*
 * Builds the model server settings from environment variables and decides which URLs count as this
 * computer. The configured address, or the default when it is blank, passes through the same
 * loopback check; a refusal leaves the base URL absent and keeps the text for reporting.
 */
#include "platform/LanguageModelConfig.h"

#include <QHostAddress>

namespace marlox {

std::optional<QUrl> LanguageModelConfig::loopbackURL(const QString &text)
{
    QUrl url(text.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.isRelative())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme != u"http" && scheme != u"https")
        return std::nullopt;
    if (!url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment())
        return std::nullopt;
    const QString host = url.host(QUrl::FullyDecoded).toLower();
    if (host == u"localhost") {
        url.setHost(QStringLiteral("127.0.0.1"));
    } else {
        // Any other name parses to a null address, which equals neither loopback address, so it is
        // refused without a lookup.
        const QHostAddress address(host);
        if (address != QHostAddress(QHostAddress::LocalHost) && address != QHostAddress(QHostAddress::LocalHostIPv6))
            return std::nullopt;
    }
    // Request paths are appended to the base.
    QString path = url.path();
    while (path.endsWith(u'/'))
        path.chop(1);
    url.setPath(path);
    return url;
}

LanguageModelConfig LanguageModelConfig::fromEnvironment()
{
    LanguageModelConfig config;
    const QString url = qEnvironmentVariable("TOVARIN_LLM_URL");
    const QString base = url.trimmed().isEmpty() ? QString::fromLatin1(kDefaultBaseURL) : url;
    config.baseURL = loopbackURL(base);
    if (!config.baseURL)
        config.refusedURL = base;
    const QString model = qEnvironmentVariable("TOVARIN_LLM_MODEL").trimmed();
    if (!model.isEmpty())
        config.model = model;
    // Unset, non-numeric, zero or negative text leaves the default budget in place.
    bool ok = false;
    const qsizetype characters = qEnvironmentVariable("TOVARIN_LLM_CONTEXT_CHARS").trimmed().toLongLong(&ok);
    if (ok && characters > 0)
        config.contextCharacters = characters;
    return config;
}

} // namespace marlox
