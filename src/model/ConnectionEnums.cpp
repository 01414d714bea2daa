/*
 * Converts the enumerations of a saved connection to and from their raw text, and gives the words
 * and titles shown for environment colours. Each enumeration has a list of its values, a switch
 * that writes one value, and a reader that hands the text and that list to fromRawText, so list
 * and switch must name the same values. The functions share no state and can be called in any
 * order.
 */
#include "model/ConnectionEnums.h"

#include "model/RawText.h"

namespace marlox {

QList<DatabaseKind> allDatabaseKinds()
{
    return {DatabaseKind::postgres, DatabaseKind::mysql, DatabaseKind::sqlite, DatabaseKind::mongo};
}

// The switch has no default, so a compiler that checks enum switches can point out a value added
// without its text. Saved records hold these texts: changing one makes records already written
// with it unreadable.
QString toString(DatabaseKind kind)
{
    switch (kind) {
    case DatabaseKind::postgres: return QStringLiteral("postgres");
    case DatabaseKind::mysql: return QStringLiteral("mysql");
    case DatabaseKind::sqlite: return QStringLiteral("sqlite");
    case DatabaseKind::mongo: return QStringLiteral("mongo");
    }
    // Reached only by a number cast to DatabaseKind that matches no enumerator. Q_UNREACHABLE
    // makes that undefined behaviour, so outside input has to come through databaseKindFromString.
    Q_UNREACHABLE();
    return {};
}

std::optional<DatabaseKind> databaseKindFromString(QStringView text)
{
    return fromRawText<DatabaseKind>(text, allDatabaseKinds());
}

QList<SSLMode> allSSLModes()
{
    return {SSLMode::disable, SSLMode::prefer, SSLMode::require, SSLMode::verifyFull};
}

QString toString(SSLMode mode)
{
    switch (mode) {
    case SSLMode::disable: return QStringLiteral("disable");
    case SSLMode::prefer: return QStringLiteral("prefer");
    case SSLMode::require: return QStringLiteral("require");
    // The hyphen is libpq's spelling, so the enumerator's own name "verifyFull" does not read back
    // as a mode.
    case SSLMode::verifyFull: return QStringLiteral("verify-full");
    }
    Q_UNREACHABLE();
    return {};
}

std::optional<SSLMode> sslModeFromString(QStringView text)
{
    return fromRawText<SSLMode>(text, allSSLModes());
}

QList<SSHAuth> allSSHAuths()
{
    return {SSHAuth::agent, SSHAuth::keyFile, SSHAuth::password};
}

QString toString(SSHAuth auth)
{
    switch (auth) {
    case SSHAuth::agent: return QStringLiteral("agent");
    case SSHAuth::keyFile: return QStringLiteral("keyFile");
    case SSHAuth::password: return QStringLiteral("password");
    }
    Q_UNREACHABLE();
    return {};
}

std::optional<SSHAuth> sshAuthFromString(QStringView text)
{
    return fromRawText<SSHAuth>(text, allSSHAuths());
}

QList<SupabaseMode> allSupabaseModes()
{
    return {SupabaseMode::direct, SupabaseMode::session, SupabaseMode::transaction};
}

QString toString(SupabaseMode mode)
{
    switch (mode) {
    case SupabaseMode::direct: return QStringLiteral("direct");
    case SupabaseMode::session: return QStringLiteral("session");
    case SupabaseMode::transaction: return QStringLiteral("transaction");
    }
    Q_UNREACHABLE();
    return {};
}

std::optional<SupabaseMode> supabaseModeFromString(QStringView text)
{
    return fromRawText<SupabaseMode>(text, allSupabaseModes());
}

QList<EnvironmentColor> allEnvironmentColors()
{
    return {EnvironmentColor::none, EnvironmentColor::green,  EnvironmentColor::blue,
            EnvironmentColor::teal, EnvironmentColor::yellow, EnvironmentColor::red};
}

QString toString(EnvironmentColor color)
{
    switch (color) {
    case EnvironmentColor::none: return QStringLiteral("none");
    case EnvironmentColor::green: return QStringLiteral("green");
    case EnvironmentColor::blue: return QStringLiteral("blue");
    case EnvironmentColor::teal: return QStringLiteral("teal");
    case EnvironmentColor::yellow: return QStringLiteral("yellow");
    case EnvironmentColor::red: return QStringLiteral("red");
    }
    Q_UNREACHABLE();
    return {};
}

std::optional<EnvironmentColor> environmentColorFromString(QStringView text)
{
    return fromRawText<EnvironmentColor>(text, allEnvironmentColors());
}

// Display words, not the stored texts: red is saved as "red" by toString but shown as
// "production".
QString environmentName(EnvironmentColor color)
{
    switch (color) {
    case EnvironmentColor::none: return QString();
    case EnvironmentColor::green: return QStringLiteral("local");
    case EnvironmentColor::blue: return QStringLiteral("development");
    case EnvironmentColor::teal: return QStringLiteral("integration");
    case EnvironmentColor::yellow: return QStringLiteral("staging");
    case EnvironmentColor::red: return QStringLiteral("production");
    }
    Q_UNREACHABLE();
    return {};
}

QString environmentTitle(EnvironmentColor color)
{
    // Taken first because environmentName gives none an empty word, which would leave the title
    // empty too.
    if (color == EnvironmentColor::none)
        return QStringLiteral("None");
    const QString word = environmentName(color);
    // Only the first letter changes: "staging" becomes "S" + "taging".
    return word.left(1).toUpper() + word.mid(1);
}

} // namespace marlox
