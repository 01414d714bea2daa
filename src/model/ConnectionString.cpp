/*
 * Turns a pasted connection text into a record plus a separate password, and a record back into a
 * URL. parse picks the URL reader or the keyword=value reader; both start from a fresh record and
 * overwrite what the text gives, the first partly through applyQueryItem, the second through
 * applyKeyword. render goes the other way and percent-encodes the user, password, database and
 * option values that parseURL decodes. withPasswordMasked finds the password by the same cuts as
 * parseURL, so a change to how one splits a URL has to be made in the other.
 */
#include "model/ConnectionString.h"

#include "model/NumberText.h"

#include <QRegularExpression>
#include <QStringDecoder>

namespace marlox {

namespace {

// Left alone by the encoder: letters, marks and numbers of every script, and - . _ ~
bool isUnreserved(char32_t codePoint)
{
    if (codePoint == U'-' || codePoint == U'.' || codePoint == U'_' || codePoint == U'~')
        return true;
    switch (QChar::category(codePoint)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
        return true;
    default:
        return false;
    }
}

// Works by code point and writes each UTF-8 byte of a reserved character as %XX: "a b@é" becomes
// "a%20b%40é", the é staying because it is a letter.
QString percentEncoded(const QString &text)
{
    static const char hex[] = "0123456789ABCDEF";
    QString encoded;
    encoded.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar unit = text.at(i);
        char32_t codePoint = unit.unicode();
        qsizetype units = 1;
        // A character beyond U+FFFF takes two QChars. They are read together so that the category
        // is that of the whole character and toUtf8 gets a full pair.
        if (unit.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            codePoint = QChar::surrogateToUcs4(unit, text.at(i + 1));
            units = 2;
        } else if (unit.isSurrogate()) {
            return text; // not encodable as UTF-8: written as it is
        }
        const QStringView character = QStringView(text).mid(i, units);
        if (isUnreserved(codePoint)) {
            encoded += character;
        } else {
            for (const char byte : character.toUtf8()) {
                // Where char is signed, a byte from 0x80 up would be negative and b >> 4 would
                // index before the start of the table.
                const auto b = static_cast<unsigned char>(byte);
                encoded += u'%';
                encoded += QLatin1Char(hex[b >> 4]);
                encoded += QLatin1Char(hex[b & 0xF]);
            }
        }
        i += units - 1;
    }
    return encoded;
}

// Returns -1 for anything but a hex digit, which percentDecoded takes as a malformed escape.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Every %XX becomes its byte and the bytes are read as UTF-8; a malformed escape or
// invalid UTF-8 leaves the text as it was. "+" stays "+".
QString percentDecoded(const QString &text)
{
    if (!text.contains(u'%'))
        return text;
    const QByteArray utf8 = text.toUtf8();
    QByteArray bytes;
    bytes.reserve(utf8.size());
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        if (utf8[i] != '%') {
            bytes += utf8[i];
            continue;
        }
        // Both digits must exist: in "a%4" the percent sign is at 1, and 1 + 2 is not below the
        // size 3, so the whole text is returned undecoded.
        const int high = i + 2 < utf8.size() ? hexValue(utf8[i + 1]) : -1;
        const int low = i + 2 < utf8.size() ? hexValue(utf8[i + 2]) : -1;
        if (high < 0 || low < 0)
            return text;
        bytes += char(high * 16 + low);
        i += 2;
    }
    // Stateless makes a sequence cut off at the end an error instead of input awaiting more bytes;
    // ConvertInitialBom keeps a leading byte order mark as part of the text.
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString decoded = decoder.decode(bytes);
    return decoder.hasError() ? text : decoded;
}

// Unlike QString::trimmed, this leaves line breaks and other white space in place. A blank text
// ends with begin equal to end and gives an empty string.
QString trimmedSpacesAndTabs(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (begin < end && blank(text[begin]))
        ++begin;
    while (end > begin && blank(text[end - 1]))
        --end;
    return text.mid(begin, end - begin).toString();
}

// sslmode: an exact libpq mode, or verify-ca which needs a certificate check we
// cannot tell apart from require; anything else is prefer.
SSLMode sslModeOfURLValue(const QString &value)
{
    if (value == QLatin1String("verify-ca"))
        return SSLMode::require;
    return sslModeFromString(value).value_or(SSLMode::prefer);
}

// ssl-mode: the MySQL client's names, in any letter case.
SSLMode sslModeOfMySQLValue(const QString &value)
{
    const QString upper = value.toUpper();
    if (upper == QLatin1String("DISABLED"))
        return SSLMode::disable;
    if (upper == QLatin1String("REQUIRED") || upper == QLatin1String("VERIFY_CA"))
        return SSLMode::require;
    if (upper == QLatin1String("VERIFY_IDENTITY"))
        return SSLMode::verifyFull;
    return SSLMode::prefer;
}

// Keys whose values are secrets other than the login password (a client key's
// passphrase). The record has no safe place for them: they are not kept.
bool isOtherSecretKey(const QString &lowerCasedKey)
{
    return lowerCasedKey == QLatin1String("sslpassword") || lowerCasedKey == QLatin1String("tlscertificatekeyfilepassword");
}

// The password of the query only when the text gave none before its "@".
void applyQueryItem(ConnectionConfig &config, std::optional<QString> &password, const QString &key,
                    const QString &rawValue)
{
    // The lower-cased name serves only the comparisons; an unrecognised option goes into extra
    // under its key as written. A password is taken only while none is set, so the first of two
    // password items wins, and even the empty password of "ann:@db" keeps the query's out.
    const QString name = key.toLower();
    const QString value = percentDecoded(rawValue);
    if (name == QLatin1String("password")) {
        if (!password)
            password = value;
    } else if (isOtherSecretKey(name)) {
        return;
    } else if (name == QLatin1String("sslmode"))
        config.sslMode = sslModeOfURLValue(value);
    else if (name == QLatin1String("ssl-mode") || name == QLatin1String("sslmode_mysql"))
        config.sslMode = sslModeOfMySQLValue(value);
    else if (name == QLatin1String("tls") || name == QLatin1String("ssl"))
        config.sslMode = value == QLatin1String("true") || value == QLatin1String("1") ? SSLMode::require
                                                                                      : SSLMode::disable;
    else if (name == QLatin1String("sslrootcert") || name == QLatin1String("ssl-ca") || name == QLatin1String("tlscafile"))
        config.sslRootCert = value;
    else
        config.extra.insert(key, value);
}

// Expects the keyword in lower case, as parseKeyValue passes it. A repeated keyword overwrites the
// earlier value, and host and hostaddr fill the same field, so the later one counts.
void applyKeyword(ParsedConnection &parsed, const QString &keyword, const QString &value)
{
    ConnectionConfig &config = parsed.config;
    std::optional<QString> &password = parsed.password;
    if (keyword == QLatin1String("host") || keyword == QLatin1String("hostaddr"))
        config.host = value;
    else if (keyword == QLatin1String("port")) {
        // A value that parseInteger cannot read gives 5432 and, unless it is empty, is reported
        // through unreadPort.
        const std::optional<qint64> port = parseInteger(value);
        config.port = port.value_or(5432);
        if (!port && !value.isEmpty())
            parsed.unreadPort = value;
    } else if (keyword == QLatin1String("dbname"))
        config.database = value;
    else if (keyword == QLatin1String("user"))
        config.user = value;
    else if (keyword == QLatin1String("password"))
        password = value;
    else if (keyword == QLatin1String("sslmode"))
        config.sslMode = sslModeFromString(value).value_or(SSLMode::prefer);
    else if (keyword == QLatin1String("sslrootcert"))
        config.sslRootCert = value;
    else if (!isOtherSecretKey(keyword))
        config.extra.insert(keyword, value);
}

bool usesSRV(const ConnectionConfig &config)
{
    return config.extra.value(QStringLiteral("srv")) == QLatin1String("true");
}

} // namespace

std::optional<ParsedConnection> ConnectionString::parse(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    // Tested before "=", because a URL with a query such as "?sslmode=require" contains both.
    if (trimmed.contains(QLatin1String("://")))
        return parseURL(trimmed);
    if (trimmed.contains(u'='))
        return parseKeyValue(trimmed);
    return std::nullopt;
}

const QString ConnectionString::passwordMask = QStringLiteral("********");

QString ConnectionString::withPasswordMasked(const QString &text)
{
    QString masked = text;
    const qsizetype schemeEnd = masked.indexOf(QLatin1String("://"));
    if (schemeEnd >= 0) {
        // As parseURL reads it: the authority ends at the first "?" or "/", the user
        // information at its last "@", and the password follows the first ":" there.
        const qsizetype start = schemeEnd + 3;
        // Ending at the earlier of the two marks keeps an "@" in the path or query from being
        // taken for the end of the user information.
        qsizetype end = masked.size();
        for (const QChar stop : {QChar(u'?'), QChar(u'/')}) {
            if (const qsizetype at = masked.indexOf(stop, start); at >= 0)
                end = std::min(end, at);
        }
        const qsizetype at = masked.lastIndexOf(u'@', end - 1);
        const qsizetype colon = at > start ? masked.indexOf(u':', start) : -1;
        if (colon >= 0 && colon + 1 < at)
            masked.replace(colon + 1, at - colon - 1, passwordMask);
        static const QRegularExpression queryItem(QStringLiteral("([?&]password=)[^&#]*"),
                                                  QRegularExpression::CaseInsensitiveOption);
        return masked.replace(queryItem, QStringLiteral("\\1") + passwordMask);
    }
    // The value is either quoted, with backslash escapes and a closing quote that may be missing,
    // or runs to the next white space, the same two forms parseKeyValue reads.
    static const QRegularExpression keyword(QStringLiteral("((?:^|\\s)password\\s*=\\s*)('(?:\\\\.|[^'\\\\])*'?|\\S*)"),
                                            QRegularExpression::CaseInsensitiveOption);
    return masked.replace(keyword, QStringLiteral("\\1") + passwordMask);
}

std::optional<ParsedConnection> ConnectionString::parseURL(const QString &text)
{
    const qsizetype schemeEnd = text.indexOf(QLatin1String("://"));
    const QString scheme = text.left(schemeEnd).toLower();
    DatabaseKind kind;
    if (scheme == QLatin1String("postgres") || scheme == QLatin1String("postgresql"))
        kind = DatabaseKind::postgres;
    else if (scheme == QLatin1String("mysql") || scheme == QLatin1String("mariadb"))
        kind = DatabaseKind::mysql;
    else if (scheme == QLatin1String("mongodb") || scheme == QLatin1String("mongodb+srv"))
        kind = DatabaseKind::mongo;
    else
        return std::nullopt;
    const bool srv = scheme == QLatin1String("mongodb+srv");

    QString rest = text.mid(schemeEnd + 3);
    QString query;
    if (const qsizetype mark = rest.indexOf(u'?'); mark >= 0) {
        query = rest.mid(mark + 1);
        rest.truncate(mark);
    }
    QString path;
    if (const qsizetype slash = rest.indexOf(u'/'); slash >= 0) {
        path = rest.mid(slash + 1);
        rest.truncate(slash);
    }
    QString userPart;
    QString hostPart = rest;
    bool hasUserPart = false;
    // The last "@" divides, so one left unencoded in the password survives: "ann:p@ss@db" gives
    // the host "db" and the password "p@ss".
    if (const qsizetype at = rest.lastIndexOf(u'@'); at >= 0) {
        userPart = rest.left(at);
        hostPart = rest.mid(at + 1);
        hasUserPart = true;
    }
    QString user = userPart;
    std::optional<QString> password;
    if (hasUserPart) {
        // Split before decoding, or an encoded colon (%3A) in the user name would be taken for the
        // separator.
        if (const qsizetype colon = userPart.indexOf(u':'); colon >= 0) {
            user = userPart.left(colon);
            password = percentDecoded(userPart.mid(colon + 1));
        }
        user = percentDecoded(user);
    }

    ParsedConnection parsed{ConnectionConfig(QString(), kind), password};
    ConnectionConfig &config = parsed.config;
    config.user = user;

    // Both forms keep the host text whole: each member of a list may carry its own port, and an
    // SRV lookup supplies the ports itself.
    if ((kind == DatabaseKind::mongo && hostPart.contains(u',')) || srv) {
        config.host = hostPart;
        config.port = srv ? 0 : 27017;
    } else {
        // The last colon starts the port unless the text ends in "]", where it belongs to an IPv6
        // address: "[::1]:5433" gives port 5433, a plain "[::1]" none. When the tail is no number,
        // as in "db:abc", the host keeps it and unreadPort receives "abc".
        const qsizetype colon = hostPart.lastIndexOf(u':');
        const std::optional<qint64> port =
            colon < 0 || hostPart.endsWith(u']') ? std::nullopt : parseInteger(QStringView(hostPart).mid(colon + 1));
        config.host = port ? hostPart.left(colon) : hostPart;
        if (port)
            config.port = *port;
        else if (colon >= 0 && colon + 1 < hostPart.size() && !hostPart.endsWith(u']'))
            parsed.unreadPort = hostPart.mid(colon + 1);
    }
    // Brackets only ever wrap one address; a MongoDB host list keeps its own.
    if (config.host.size() >= 2 && config.host.startsWith(u'[') && config.host.endsWith(u']')
        && !config.host.contains(u','))
        config.host = config.host.mid(1, config.host.size() - 2);
    if (config.host.isEmpty())
        config.host = QStringLiteral("localhost");

    config.database = percentDecoded(path);

    for (const QString &item : query.split(u'&', Qt::SkipEmptyParts)) {
        const qsizetype equals = item.indexOf(u'=');
        if (equals >= 0)
            applyQueryItem(config, parsed.password, item.left(equals), item.mid(equals + 1));
    }
    // Set after the query items, so that an srv item among them cannot replace it.
    if (srv)
        config.extra.insert(QStringLiteral("srv"), QStringLiteral("true"));

    if (kind == DatabaseKind::postgres) {
        // Comes last because detection takes the host, user and port in their final form, with
        // brackets removed and an empty host filled in.
        if (const auto supabase = SupabaseConfig::detect(config.host, config.user, config.port)) {
            config.supabase = supabase;
            supabase->apply(config);
            config.name = trimmedSpacesAndTabs(QStringLiteral("Supabase ") + supabase->projectRef);
            // Dropping a placeholder here tells the caller that no password was given, so it does
            // not keep the placeholder as a real one.
            if (SupabaseConfig::isPlaceholderPassword(parsed.password))
                parsed.password.reset();
        }
    }
    return parsed;
}

// Each round reads one keyword and its value and passes them to applyKeyword. Remaining text
// without an "=" ends the loop and is ignored.
std::optional<ParsedConnection> ConnectionString::parseKeyValue(const QString &text)
{
    ParsedConnection parsed{ConnectionConfig(QString(), DatabaseKind::postgres), std::nullopt};
    bool applied = false;
    const qsizetype end = text.size();
    qsizetype cursor = 0;
    auto skipSpace = [&] {
        while (cursor < end && text.at(cursor).isSpace())
            ++cursor;
    };
    while (true) {
        skipSpace();
        if (cursor >= end)
            break;
        const qsizetype equals = text.indexOf(u'=', cursor);
        if (equals < 0)
            break;
        const QString keyword = trimmedSpacesAndTabs(QStringView(text).mid(cursor, equals - cursor)).toLower();
        cursor = equals + 1;

        QString value;
        // Blanks after "=" are allowed, as in "host = db", so an empty value followed by another
        // pair has to be written as ''.
        skipSpace();
        if (cursor < end && text.at(cursor) == u'\'') {
            ++cursor;
            // Inside quotes, white space and "=" are plain text, and 'it\'s me' gives "it's me".
            // Without a closing quote the value runs to the end of the text.
            while (cursor < end && text.at(cursor) != u'\'') {
                if (text.at(cursor) == u'\\' && cursor + 1 < end)
                    ++cursor; // the escaped character stands for itself
                value += text.at(cursor);
                ++cursor;
            }
            if (cursor < end)
                ++cursor; // the closing quote
        } else {
            const qsizetype start = cursor;
            while (cursor < end && !text.at(cursor).isSpace())
                ++cursor;
            value = text.mid(start, cursor - start);
        }
        applyKeyword(parsed, keyword, value);
        applied = true;
    }
    if (!applied)
        return std::nullopt;
    return parsed;
}

// Builds the URL in the order its parts stand: scheme, user information, host, port, database,
// options. When a password is passed along with a user name, the result contains it, so text meant
// for display needs withPasswordMasked.
QString ConnectionString::render(const ConnectionConfig &config, const std::optional<QString> &password)
{
    if (config.kind == DatabaseKind::sqlite)
        return config.filePath;

    QString scheme;
    std::optional<QString> tlsItem;
    switch (config.kind) {
    case DatabaseKind::postgres:
        scheme = QStringLiteral("postgresql");
        if (config.sslMode != SSLMode::prefer)
            tlsItem = QStringLiteral("sslmode=") + toString(config.sslMode);
        break;
    case DatabaseKind::mysql:
        scheme = QStringLiteral("mysql");
        switch (config.sslMode) {
        case SSLMode::disable: tlsItem = QStringLiteral("ssl-mode=DISABLED"); break;
        case SSLMode::require: tlsItem = QStringLiteral("ssl-mode=REQUIRED"); break;
        case SSLMode::verifyFull: tlsItem = QStringLiteral("ssl-mode=VERIFY_IDENTITY"); break;
        case SSLMode::prefer: break;
        }
        break;
    case DatabaseKind::mongo:
        scheme = usesSRV(config) ? QStringLiteral("mongodb+srv") : QStringLiteral("mongodb");
        if (config.sslMode == SSLMode::require || config.sslMode == SSLMode::verifyFull)
            tlsItem = QStringLiteral("tls=true");
        break;
    case DatabaseKind::sqlite:
        break;
    }

    QString url = scheme + QStringLiteral("://");
    if (!config.user.isEmpty()) {
        url += percentEncoded(config.user);
        if (password && !password->isEmpty())
            url += u':' + percentEncoded(*password);
        url += u'@';
    }
    const bool hostList = config.host.contains(u',');
    // An IPv6 address needs brackets, or its last group would read as a port: "::1" with port 5433
    // becomes "[::1]:5433", and parseURL strips the brackets again. A host list may contain colons
    // from its own ports and is written as it stands.
    const bool bareIPv6 = config.host.contains(u':') && !hostList && !config.host.startsWith(u'[');
    url += bareIPv6 ? u'[' + config.host + u']' : config.host;
    // A host list already carries its ports in the text, and a mongodb+srv URL may not name one.
    if (config.port > 0 && !hostList && !usesSRV(config))
        url += u':' + QString::number(config.port);
    if (!config.database.isEmpty())
        url += u'/' + percentEncoded(config.database);

    QStringList items;
    if (tlsItem)
        items.append(*tlsItem);
    if (!config.sslRootCert.isEmpty())
        items.append((config.kind == DatabaseKind::mysql ? QStringLiteral("ssl-ca=") : QStringLiteral("sslrootcert="))
                     + percentEncoded(config.sslRootCert));
    // QMap iterates in key order, so the options come out in a stable order. The srv entry is
    // skipped because the scheme already expresses it.
    for (auto it = config.extra.begin(); it != config.extra.end(); ++it) {
        if (it.key() != QLatin1String("srv"))
            items.append(it.key() + u'=' + percentEncoded(it.value()));
    }
    if (!items.isEmpty())
        url += u'?' + items.join(u'&');
    return url;
}

} // namespace marlox
