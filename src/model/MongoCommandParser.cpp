/*
 * Turns MongoDB shell text into commands. A script is first cut at semicolons; parse() then breaks
 * one command into a chain of named segments, finds the segment that is the method call, takes the
 * database and collection from what stands before it and the cursor options from what follows.
 * Splitting and bracket matching both rely on the shell scanner to tell brackets and quoted text
 * from plain characters, so a separator or bracket inside a string does not count. The functions
 * share no mutable state, and failures are thrown as ParseError.
 */
#include "model/MongoCommandParser.h"

#include "model/MongoShellText.h"

#include <QList>

namespace marlox {

namespace {

using Step = ShellScanner::Step;

// Cuts at `separator` outside quotes at depth 0. A command script never lets the depth
// go below 0, so a stray closer cannot hide every later separator.
QStringList splitTopLevel(const QString &text, char16_t separator, bool clampDepth)
{
    // With clamping, "a); b; c" gives three pieces, since the stray ")" leaves the depth at 0.
    // Without it the depth would stay at -1 and no later separator would cut.
    const ShellCharacters chars(text);
    ShellScanner scanner;
    QStringList pieces;
    qsizetype depth = 0;
    qsizetype start = 0;
    // Takes the text from the last cut up to `end`. Blank pieces are dropped, so "a;;b" gives two
    // pieces and a trailing separator adds none.
    const auto keep = [&](qsizetype end) {
        const QString piece = chars.mid(start, end).trimmed();
        if (!piece.isEmpty())
            pieces.append(piece);
    };
    for (qsizetype i = 0; i < chars.size(); ++i) {
        switch (scanner.step(chars, i)) {
        case Step::Opener:
            ++depth;
            break;
        case Step::Closer:
            if (!clampDepth || depth > 0)
                --depth;
            break;
        case Step::Plain:
            if (depth == 0 && chars.is(i, separator)) {
                keep(i);
                start = i + 1;
            }
            break;
        case Step::Quoted:
            break;
        }
    }
    // The last piece has no separator behind it and must be added here.
    keep(chars.size());
    return pieces;
}

bool isNameCharacter(const ShellCharacters &chars, qsizetype i)
{
    // The dollar sign and the hyphen let names such as my-logs be written without brackets or
    // quotes. A dot is left out because it separates segments.
    return chars.isLetterOrDigit(i) || chars.is(i, u'_') || chars.is(i, u'$') || chars.is(i, u'-');
}

// One step of the "db...." chain: a name with or without an argument list.
struct Segment {
    QString name;
    // Empty text for "()", nothing when no parenthesis follows; parse() tells a call from a part
    // of the collection name by this difference.
    std::optional<QString> argumentList;
};

// A decimal integer with an optional sign, or nothing.
std::optional<qint64> readInteger(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    qsizetype i = (text[0] == u'+' || text[0] == u'-') ? 1 : 0;
    if (i == text.size())
        return std::nullopt;
    // Once the digits are checked, the conversion below can fail only when the number does not fit
    // into 64 bits, which also gives nothing. Text such as "1e3" or "5.0" is refused here.
    for (qsizetype j = i; j < text.size(); ++j) {
        if (text[j] < u'0' || text[j] > u'9')
            return std::nullopt;
    }
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

// Calls that may follow the method but leave no trace in the result: find({}).count() still parses
// as a find. A chained name that is neither here nor handled in parse() is an error.
const QStringList &ignoredChainedCalls()
{
    static const QStringList names{
        QStringLiteral("pretty"), QStringLiteral("toArray"),   QStringLiteral("forEach"),
        QStringLiteral("hint"),   QStringLiteral("batchSize"), QStringLiteral("comment"),
        QStringLiteral("maxTimeMS"), QStringLiteral("count"),  QStringLiteral("size"),
        QStringLiteral("itcount"), QStringLiteral("next"),     QStringLiteral("hasNext"),
        QStringLiteral("map"),
    };
    return names;
}

} // namespace

QStringList MongoCommandParser::splitCommands(const QString &script)
{
    return splitTopLevel(script, u';', true);
}

QStringList MongoCommandParser::splitArgs(const QString &list)
{
    return splitTopLevel(list, u',', false);
}

QString MongoCommandParser::unquote(const QString &text)
{
    const ShellCharacters chars(text.trimmed());
    const qsizetype n = chars.size();
    // The length check keeps a lone quote character from serving as both the opening and the
    // closing quote. Escapes inside the quotes are left as written; unquoteName() reads them.
    if (n > 1 && (chars.is(0, u'"') || chars.is(0, u'\'')) && chars.at(n - 1) == chars.at(0))
        return chars.mid(1, n - 1);
    return chars.text();
}

QString MongoCommandParser::unquoteName(const QString &text)
{
    const QString trimmed = text.trimmed();
    const QString inner = unquote(trimmed);
    // Removing quotes shortens the text, so an equal length means there were none. Backslashes in
    // an unquoted name are then kept literally.
    if (inner.size() == trimmed.size())
        return inner;
    QString name;
    name.reserve(inner.size());
    for (qsizetype i = 0; i < inner.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept as a character.
        if (inner[i] != u'\\' || i + 1 == inner.size()) {
            name += inner[i];
            continue;
        }
        const QChar escaped = inner[++i];
        switch (escaped.unicode()) {
        case u'b': name += u'\b'; break;
        case u'f': name += u'\f'; break;
        case u'n': name += u'\n'; break;
        case u'r': name += u'\r'; break;
        case u't': name += u'\t'; break;
        case u'u': {
            bool ok = false;
            const ushort unit = i + 4 < inner.size() ? inner.mid(i + 1, 4).toUShort(&ok, 16) : 0;
            if (ok) {
                name += QChar(unit);
                i += 4;
            } else {
                name += escaped;
            }
            break;
        }
        // Other escaped characters stand for themselves, which covers quotes, the backslash and
        // the slash.
        default: name += escaped; break;
        }
    }
    return name;
}

// `from` must be an opener outside quotes, because the scan starts with a new scanner. That opener
// raises the depth to 1, so the closer met at depth 1 is its partner: in "(a(b)c)" from 0, the ")"
// at 4 lowers the depth from 2 to 1 and the one at 6 is returned.
qsizetype MongoCommandParser::matching(const ShellCharacters &chars, qsizetype from)
{
    ShellScanner scanner;
    qsizetype depth = 0;
    for (qsizetype i = from; i < chars.size(); ++i) {
        switch (scanner.step(chars, i)) {
        case Step::Opener:
            ++depth;
            break;
        case Step::Closer:
            if (depth == 1)
                return i;
            --depth;
            break;
        default:
            break;
        }
    }
    // Positions in messages count from 1, indexes from 0.
    throw ParseError(QStringLiteral("Unbalanced brackets: missing closing bracket for the one at position ")
                     + QString::number(from + 1));
}

MongoCommand::Method MongoCommandParser::resolveMethod(const QString &name, const QStringList &args)
{
    using Method = MongoCommand::Method;
    // Current method names win; the older shell names below are translated only when the table has
    // no match.
    if (const auto method = mongoMethodFromString(name))
        return *method;
    if (name == u"count")
        return Method::countDocuments;
    // The older insert took one document or an array, so the first argument decides: insert([{a:
    // 1}]) becomes insertMany, insert({a: 1}) insertOne. The arguments are still raw shell text at
    // this point.
    if (name == u"insert")
        return !args.isEmpty() && args.first().trimmed().startsWith(u'[') ? Method::insertMany : Method::insertOne;
    if (name == u"update")
        return Method::updateOne;
    if (name == u"remove")
        return Method::deleteMany;
    static const QStringList unsupported{
        QStringLiteral("findOneAndUpdate"), QStringLiteral("findAndModify"),   QStringLiteral("bulkWrite"),
        QStringLiteral("findOneAndDelete"), QStringLiteral("findOneAndReplace"), QStringLiteral("mapReduce"),
        QStringLiteral("watch"),
    };
    // Known but unsupported methods get a message that names alternatives, rather than being
    // called unknown.
    if (unsupported.contains(name))
        throw ParseError(u'.' + name + QStringLiteral("() is not supported yet; use updateOne / deleteOne / aggregate"));
    throw ParseError(QStringLiteral("Unknown method .") + name + QStringLiteral("()"));
}

MongoCommand MongoCommandParser::parse(const QString &command)
{
    QString text = command.trimmed();
    // Trimming again after each removal lets "db.a.find() ; ;" lose both semicolons.
    while (text.endsWith(u';'))
        text = text.chopped(1).trimmed();
    if (!text.startsWith(QLatin1String("db.")) && !text.startsWith(QLatin1String("db[")))
        throw ParseError(QStringLiteral("MongoDB commands look like db.<collection>.find({ … }) or db.runCommand({ … })"));

    const ShellCharacters chars(text);
    QList<Segment> segments;
    // Starts just past "db". Positions in errors refer to the trimmed text, so its "d" is position
    // 1.
    qsizetype i = 2;
    // For db.users.find({}).limit(5) this loop gives three segments: users without an argument
    // list, find with "{}" and limit with "5".
    while (i < chars.size()) {
        if (chars.isSpace(i) || chars.is(i, u'.')) {
            ++i;
            continue;
        }
        // A bracketed name can hold characters that a bare one cannot, as in db["my logs"].find().
        // It never has an argument list, so it counts as part of the collection name.
        if (chars.is(i, u'[')) {
            const qsizetype close = matching(chars, i);
            segments.append({unquoteName(chars.mid(i + 1, close)), std::nullopt});
            i = close + 1;
            continue;
        }
        const qsizetype start = i;
        while (i < chars.size() && isNameCharacter(chars, i))
            ++i;
        // No name character was consumed; without this error the loop would stay on the same
        // character forever.
        if (i == start) {
            throw ParseError(QStringLiteral("Unexpected character '") + chars.at(i).toString()
                             + QStringLiteral("' at position ") + QString::number(i + 1));
        }
        Segment segment{chars.mid(start, i), std::nullopt};
        // White space is allowed between a name and its parenthesis.
        while (i < chars.size() && chars.isSpace(i))
            ++i;
        if (i < chars.size() && chars.is(i, u'(')) {
            const qsizetype close = matching(chars, i);
            segment.argumentList = chars.mid(i + 1, close);
            i = close + 1;
        }
        segments.append(segment);
    }
    if (segments.isEmpty())
        throw ParseError(QStringLiteral("Missing collection and method"));

    MongoCommand result;
    qsizetype next = 0;
    // Recognised only as the first segment and only when called; without parentheses the word is
    // an ordinary collection name part.
    if (segments[0].name == u"getSiblingDB" && segments[0].argumentList) {
        result.database = unquoteName(*segments[0].argumentList);
        next = 1;
    }

    QStringList collectionParts;
    std::optional<Segment> call;
    // Stops at the first call other than getCollection. The increment runs before the condition is
    // tested, so `next` then points at the first chained call, where the last loop takes over.
    for (; next < segments.size() && !call; ++next) {
        const Segment &segment = segments[next];
        if (!segment.argumentList)
            collectionParts.append(segment.name);
        else if (segment.name == u"getCollection")
            collectionParts = {unquoteName(*segment.argumentList)};
        else
            call = segment;
    }
    if (!call)
        throw ParseError(QStringLiteral("Missing method call, for example .find({})"));

    const QStringList pieces = splitArgs(*call->argumentList);
    // Needs the raw pieces, before they are normalised, to see whether an insert was given an
    // array.
    result.method = resolveMethod(call->name, pieces);
    if (result.method == MongoCommand::Method::runCommand) {
        if (!collectionParts.isEmpty())
            throw ParseError(QStringLiteral("runCommand is called on db, not on a collection"));
    } else {
        if (collectionParts.isEmpty())
            throw ParseError(QStringLiteral("Missing collection name before .") + call->name + QStringLiteral("()"));
        // Collection names may contain dots, which the segment loop split:
        // db.system.profile.find() gives back "system.profile".
        result.collection = collectionParts.join(u'.');
    }
    for (const QString &piece : pieces)
        result.args.append(normalizeJSON(piece));

    for (; next < segments.size(); ++next) {
        // When an option is chained twice, the later call replaces the earlier one. The argument
        // of explain is not kept; the call only sets the flag.
        const Segment &chained = segments[next];
        const QString argument = chained.argumentList.value_or(QString()).trimmed();
        if (chained.name == u"sort")
            result.sort = normalizeJSON(argument);
        else if (chained.name == u"project" || chained.name == u"projection")
            result.projection = normalizeJSON(argument);
        else if (chained.name == u"skip")
            result.skip = readInteger(argument);
        else if (chained.name == u"limit")
            result.limit = readInteger(argument);
        else if (chained.name == u"explain")
            result.explain = true;
        else if (!ignoredChainedCalls().contains(chained.name))
            throw ParseError(QStringLiteral("Unsupported chained call .") + chained.name + QStringLiteral("()"));
    }
    return result;
}

} // namespace marlox
