/*
 * Translates between a hosted Supabase project and plain PostgreSQL connection settings. apply()
 * derives host, port and user from the project, region and mode, and detect() goes the other way
 * from a host, user and port. The host-name constants serve both directions, so a change to one
 * affects the hosts written and the hosts recognized.
 */
#include "model/SupabaseConfig.h"

#include "model/ConnectionConfig.h"
#include "model/JsonFields.h"

#include <QRegularExpression>

namespace marlox {

namespace {

// Host-name parts of the hosted service. The default pooler host is the provider
// prefix, the region and the pooler suffix; detect() strips any prefix of the same
// shape (provider short name, hyphen, digits, hyphen).
const QLatin1StringView kDirectPrefix("db.");
const QLatin1StringView kDirectSuffix(".supabase.co");
const QLatin1StringView kPoolerSuffix(".pooler.supabase.com");
const QLatin1StringView kPoolerProviderPrefix("aws-0-");
const QLatin1StringView kPoolerUserPrefix("postgres.");

QString directHost(const QString &projectRef)
{
    return kDirectPrefix + projectRef + kDirectSuffix;
}

} // namespace

QString SupabaseConfig::resolvedPoolerHost() const
{
    // A stored host wins over the one built from the region, which always carries the "aws-0-"
    // prefix.
    if (!poolerHost.isEmpty())
        return poolerHost;
    return kPoolerProviderPrefix + region + kPoolerSuffix;
}

void SupabaseConfig::apply(ConnectionConfig &config) const
{
    config.kind = DatabaseKind::postgres;
    if (config.database.isEmpty())
        config.database = QStringLiteral("postgres");
    // verifyFull is kept; every other mode becomes require.
    if (config.sslMode != SSLMode::verifyFull)
        config.sslMode = SSLMode::require;
    switch (mode) {
    case SupabaseMode::direct:
        config.host = directHost(projectRef);
        config.port = 5432;
        config.user = QStringLiteral("postgres");
        break;
    case SupabaseMode::session:
    case SupabaseMode::transaction:
        config.host = resolvedPoolerHost();
        // Both pooler modes share host and user, so the port alone tells them apart. detect()
        // relies on that.
        config.port = mode == SupabaseMode::transaction ? 6543 : 5432;
        config.user = kPoolerUserPrefix + projectRef;
        break;
    }
}

std::optional<SupabaseConfig> SupabaseConfig::detect(const QString &host, const QString &user, qint64 port)
{
    const QString lower = host.toLower();
    // The size test is needed because prefix and suffix can share a dot: "db.supabase.co" passes
    // both other tests, yet has no project between them.
    if (lower.startsWith(kDirectPrefix) && lower.endsWith(kDirectSuffix)
        && lower.size() > kDirectPrefix.size() + kDirectSuffix.size()) {
        SupabaseConfig config;
        config.projectRef = lower.mid(kDirectPrefix.size(), lower.size() - kDirectPrefix.size() - kDirectSuffix.size());
        config.mode = SupabaseMode::direct;
        return config;
    }
    if (!lower.endsWith(kPoolerSuffix))
        return std::nullopt;

    static const QRegularExpression providerPrefix(QStringLiteral("^aws-[0-9]+-"));
    SupabaseConfig config;
    config.region = lower.left(lower.size() - kPoolerSuffix.size());
    // "aws-1-eu-west-1" becomes "eu-west-1". The number dropped here survives in poolerHost, so
    // apply() returns to the same host.
    config.region.remove(providerPrefix);
    // Another form of user leaves projectRef empty, and the host is still recognized.
    if (user.startsWith(kPoolerUserPrefix))
        config.projectRef = user.mid(kPoolerUserPrefix.size());
    // Any port but 6543 reads as session mode.
    config.mode = port == 6543 ? SupabaseMode::transaction : SupabaseMode::session;
    config.poolerHost = lower;
    return config;
}

bool SupabaseConfig::isPlaceholderPassword(const std::optional<QString> &password)
{
    // The brackets may stand anywhere and in any order; an absent password is no placeholder.
    return password && password->contains(u'[') && password->contains(u']');
}

QJsonObject SupabaseConfig::toJson() const
{
    return QJsonObject{{QStringLiteral("projectRef"), projectRef},
                       {QStringLiteral("region"), region},
                       {QStringLiteral("mode"), toString(mode)},
                       {QStringLiteral("poolerHost"), poolerHost}};
}

std::optional<SupabaseConfig> SupabaseConfig::fromJson(const QJsonObject &object)
{
    JsonFields fields(object);
    SupabaseConfig config;
    config.projectRef = fields.required(QLatin1StringView("projectRef"), jsonText);
    config.region = fields.required(QLatin1StringView("region"), jsonText);
    config.mode = fields.required(QLatin1StringView("mode"), jsonRawText(supabaseModeFromString));
    config.poolerHost = fields.required(QLatin1StringView("poolerHost"), jsonText);
    // Asked once after the four reads; on failure the partly filled config is dropped.
    if (!fields.ok())
        return std::nullopt;
    return config;
}

size_t qHash(const SupabaseConfig &supabase, size_t seed)
{
    return qHashMulti(seed, supabase.projectRef, supabase.region, int(supabase.mode), supabase.poolerHost);
}

} // namespace marlox
