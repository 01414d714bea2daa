/*
 * Decides how a value held as text is written into a column of a given type and SQL dialect. The
 * constructor sorts the type once into a rule and a few flags, which the other methods read. A
 * value first goes through take, which converts it or refuses it with a message; literal then
 * names the form of SQL literal for the same kind of value, and appendLiteral writes it. That
 * order matters, because the bare form goes into the statement without quotes and relies on what
 * take returned.
 */
#include "model/TargetColumn.h"

#include "model/BinaryText.h"
#include "model/CSVTypeInference.h"
#include "model/EmptyTextColumns.h"
#include "model/NumberLiterals.h"
#include "model/SQLiteAffinity.h"

#include <QRegularExpression>

#include <algorithm>

namespace marlox {

namespace {

// A column of numbers, where a Boolean read from another engine goes as 1 or 0 (PostgreSQL
// and MySQL refuse t/f there). Types as the catalog spells them.
bool namesNumber(SQLDialect dialect, const QString &type)
{
    // Anchored at both ends, so "numeric(10,2)" matches but an array such as "integer[]" does not.
    static const QRegularExpression postgres(
        QStringLiteral(R"(^(smallint|integer|bigint|real|double precision|numeric(\(.*\))?)$)"));
    // Open at the end, so that "int(11)" and "bigint unsigned" match as well.
    static const QRegularExpression mysql(QStringLiteral(
        R"(^(tinyint|smallint|mediumint|int|integer|bigint|decimal|numeric|float|double|real)\b)"));
    const QString name = type.trimmed().toLower();
    switch (dialect.kind()) {
    case SQLDialect::postgres: return postgres.match(name).hasMatch();
    case SQLDialect::mysql: return mysql.match(name).hasMatch() || mysqlBitWidth(name).has_value();
    case SQLDialect::sqlite: return sqliteTakesNumbers(name);
    case SQLDialect::mongo: return false;
    }
    return false;
}

// The three kinds differ only for an SQLite column without a type, in literal; elsewhere they are
// handled alike through this test.
bool isWritten(TargetColumn::Given given)
{
    using Given = TargetColumn::Given;
    return given == Given::written || given == Given::writtenOverInteger || given == Given::writtenOverReal;
}

bool isBinaryDigits(QStringView text)
{
    return !text.isEmpty() && std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c == u'0' || c == u'1'; });
}

// Compares with the ASCII digits, as QChar::isDigit would also accept those of other scripts. A
// sign, a point or an empty text fails.
bool isDecimalDigits(QStringView text)
{
    return !text.isEmpty() && std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// The largest number a column of `bits` bits holds, as far as a number is read (64 bits).
QString largestOfBits(int bits)
{
    // Shifting a 64-bit value by 64 is undefined, hence the fixed text for 64 and more; 0 or less,
    // a width without limit, takes it too. 8 bits give 255.
    return bits <= 0 || bits >= 64 ? QStringLiteral("18446744073709551615") : QString::number((quint64(1) << bits) - 1);
}

QString shown(const QString &text)
{
    // Keeps messages short: a text of 41 characters shows its first 40 and an ellipsis.
    constexpr qsizetype kShown = 40;
    return u'"' + (text.size() > kShown ? text.left(kShown) + QChar(0x2026) : text) + u'"';
}

} // namespace

// For an enum the labels decide whether empty text fits, and the type name is not asked. A MongoDB
// column is not treated as binary.
TargetColumn::TargetColumn(SQLDialect dialect, const QString &type, std::optional<QStringList> enumLabels)
    : m_dialect(dialect), m_booleanWords(isBooleanType(dialect, type)), m_holdsNumbers(namesNumber(dialect, type)),
      m_binary(dialect.kind() != SQLDialect::mongo && BinaryText::isBinaryType(type)),
      m_holdsEmptyText(enumLabels ? enumLabels->contains(QString()) : marlox::holdsEmptyText(dialect, type))
{
    switch (dialect.kind()) {
    case SQLDialect::mysql:
        // Tested before m_holdsNumbers, which is true for bit columns too. Only bit(1) takes words
        // such as "true"; a wider column sets m_booleanWords to false.
        if (const std::optional<int> width = mysqlBitWidth(type)) {
            m_rule = Rule::mysqlBits;
            m_bits = BitType{*width, false};
            m_booleanWords = *width == 1;
        } else if (m_holdsNumbers) {
            m_rule = Rule::mysqlNumber;
        }
        break;
    case SQLDialect::postgres:
        if (const std::optional<BitType> bits = postgresBitType(type)) {
            m_rule = Rule::postgresBits;
            m_bits = *bits;
            // namesNumber does not match PostgreSQL's bit types, so this is what makes take turn a
            // Boolean into 1 or 0 for them.
            m_holdsNumbers = true;
        }
        break;
    case SQLDialect::sqlite:
        // A column declared without a type keeps a value in the form its literal has, so it gets a
        // rule of its own, and literal has to choose between number and text.
        if (sqliteTakesNumbers(type))
            m_rule = Rule::sqliteNumber;
        else if (type.trimmed().isEmpty())
            m_rule = Rule::sqliteUntyped;
        break;
    case SQLDialect::mongo: break;
    }
}

// The checks run from the value to the column: hex bytes are binary in any column, written text in
// a binary column may be bytes, and only then does the column's rule count.
TargetColumn::Literal TargetColumn::literal(Given given) const
{
    if (given == Given::hexBytes)
        return Literal::binary;
    if (m_binary && isWritten(given))
        return Literal::bytesOrText;
    switch (m_rule) {
    case Rule::asGiven:
    case Rule::mysqlNumber:
    case Rule::postgresBits: return Literal::quoted;
    // Without quotes, because MySQL would store the character codes of a quoted number as the
    // bits.
    case Rule::mysqlBits: return Literal::bare;
    case Rule::sqliteNumber: return Literal::sqliteNumber;
    case Rule::sqliteUntyped:
        // Written text becomes a number only where it replaces one, as integer or real; otherwise
        // "12" stays text.
        return given == Given::writtenOverInteger ? Literal::sqliteNumber
            : given == Given::writtenOverReal     ? Literal::sqliteReal
                                                  : Literal::quoted;
    }
    return Literal::quoted;
}

// When this is false, take returns the text untouched, so a conversion added to take has no effect
// until its case is admitted here.
bool TargetColumn::converts(Given given) const
{
    if (given == Given::hexBytes)
        return false;
    if ((m_binary && isWritten(given)) || m_booleanWords || m_rule == Rule::mysqlBits || m_rule == Rule::mysqlNumber
        || (given == Given::boolean && m_holdsNumbers))
        return true;
    // PostgreSQL's own texts of bits and of other values are its to read.
    return m_rule == Rule::postgresBits && (isWritten(given) || given == Given::bitNumber);
}

// Returns the text to write, or no text and the reason for the refusal. Bytes are settled first,
// then Boolean words, and what is left goes to the rule of the column.
TargetColumn::Taken TargetColumn::take(const QString &text, Given given) const
{
    if (!converts(given))
        return Taken{text, {}};
    if (m_binary && isWritten(given)) {
        // The "\x" form made here is what appendLiteral later looks for under bytesOrText; text
        // that is not in the notation is passed on and written as text.
        if (const std::optional<QStringView> digits = BinaryText::hexDigitsOfGridNotation(text))
            return Taken{QStringLiteral("\\x") + digits->toString().toLower(), {}};
        return Taken{text, {}};
    }
    QString value = text;
    if (m_booleanWords || given == Given::boolean) {
        // "1" and "0" are no Boolean words, so they fall through to the rule below. An unknown
        // word does too, unchanged.
        if (const std::optional<bool> truth = booleanWord(CSVTypeInference::trimmed(text))) {
            if (m_booleanWords)
                return Taken{m_dialect.booleanLiteral(*truth), {}};
            // Not returned yet, as a bit column still has to convert the number: "t" becomes "1"
            // here and then goes through postgresBitsOf.
            value = *truth ? QStringLiteral("1") : QStringLiteral("0");
        }
    }
    switch (m_rule) {
    case Rule::mysqlBits: return mysqlBitsOf(value, given);
    case Rule::postgresBits: return postgresBitsOf(value, given);
    // Only the space around the value goes; whether it is a number is left to the server.
    case Rule::mysqlNumber: return Taken{CSVTypeInference::trimmed(value), {}};
    case Rule::asGiven:
    case Rule::sqliteNumber:
    case Rule::sqliteUntyped: break;
    }
    return Taken{value, {}};
}

// A bit string is read as bits and other values as a number, apart from written text that is
// exactly as long as the column is wide.
TargetColumn::Taken TargetColumn::mysqlBitsOf(const QString &text, Given given) const
{
    const int width = m_bits.width;
    const QString type = QStringLiteral("bit(%1)").arg(width);
    if (given == Given::bitString) {
        if (const std::optional<QString> number = bitStringLiteral(text, width))
            return Taken{number, {}};
        // The conversion has failed by now; the tests below only choose the message that fits: no
        // digits, too many bits, or no bit string.
        const QStringView digits = QStringView(text).trimmed();
        if (digits.isEmpty())
            return Taken{std::nullopt, QStringLiteral("an empty bit string holds no bits, and a %1 column holds no "
                                                      "value without them.")
                                           .arg(type)};
        if (isBinaryDigits(digits))
            return Taken{std::nullopt, QStringLiteral("the bit string %1 has %2 bits from its first 1 on, more than a %3 "
                                                      "column holds.")
                                           .arg(shown(text))
                                           .arg(digits.size() - digits.indexOf(u'1'))
                                           .arg(type)};
        return Taken{std::nullopt, shown(text) + QStringLiteral(" is no bit string.")};
    }
    // A written text of as many binary digits as the column has bits is a bit string: as
    // a number, that many digits would not fit (unless led by zeros, which no number the
    // program writes is).
    const QStringView trimmed = QStringView(text).trimmed();
    // In a bit(8) column "00000101" is read as bits, while "101" is the number one hundred and
    // one. Width 1 is left out because "0" and "1" mean the same either way.
    const std::optional<QString> number = isWritten(given) && width >= 2 && trimmed.size() == width
            && isBinaryDigits(trimmed)
        ? bitStringLiteral(trimmed, width)
        : bitLiteral(text, width);
    if (number)
        return Taken{number, {}};
    // The arg call with several texts fills all places at once, so a "%2" inside the user's value
    // is not taken for a place to fill.
    return Taken{std::nullopt, QStringLiteral("%1 is no whole number from 0 to %2, which a %3 column holds; as text the "
                                              "server would store the bits of its characters instead.")
                                   .arg(shown(text), largestOfBits(width), type)};
}

// Width 0 on a varying type stands for no limit and is named without a number. Only written text
// is checked for being bits already; a Boolean or a bit number goes straight to the conversion at
// the end.
TargetColumn::Taken TargetColumn::postgresBitsOf(const QString &text, Given given) const
{
    const QStringView trimmed = QStringView(text).trimmed();
    const QString type = m_bits.varying
        ? (m_bits.width > 0 ? QStringLiteral("bit varying(%1)").arg(m_bits.width) : QStringLiteral("bit varying"))
        : QStringLiteral("bit(%1)").arg(m_bits.width);
    if (isWritten(given)) {
        // The meaning under which the column holds the text (see the class comment).
        if (isBinaryDigits(trimmed) && (m_bits.varying || trimmed.size() == m_bits.width))
            return Taken{trimmed.toString(), {}};
        // Neither bits nor a number, an empty text included: handed on unchanged for PostgreSQL to
        // judge.
        if (!isDecimalDigits(trimmed))
            return Taken{text, {}};
        if (m_bits.varying)
            return Taken{std::nullopt, QStringLiteral("%1 is a number, and a %2 column takes a written value as its "
                                                      "bits: a number such as 10 could not be told from the bits 10. "
                                                      "Write its binary digits, or import it into a bit(n) column.")
                                           .arg(shown(text), type)};
    }
    // Written decimal digits get here only for a fixed width: in bit(4), "0101" was returned above
    // as bits, while "12" is converted as a number.
    if (const std::optional<QString> digits = postgresBitDigits(trimmed, m_bits))
        return Taken{digits, {}};
    return Taken{std::nullopt, QStringLiteral("%1 is no whole number from 0 to %2, which a %3 column holds as its "
                                              "binary digits.")
                                   .arg(shown(text), largestOfBits(m_bits.width), type)};
}

void TargetColumn::appendLiteral(QString &statement, SQLDialect dialect, Literal literal, const QString &value)
{
    switch (literal) {
    // The value must have two characters in front of its hex digits: sliced drops them and needs a
    // text at least that long.
    case Literal::binary: BinaryText::appendSQLLiteral(statement, dialect, QStringView(value).sliced(2)); return;
    case Literal::bytesOrText:
        if (const std::optional<QStringView> digits = BinaryText::hexDigitsOfEscapedHex(value)) {
            BinaryText::appendSQLLiteral(statement, dialect, *digits);
            return;
        }
        break;
    // Added with no quoting or escaping at all, so the value must be one that take returned for
    // this column, not raw input.
    case Literal::bare: statement += value; return;
    case Literal::sqliteNumber:
    case Literal::sqliteReal:
        // A value that does not form a number is written as quoted text by the last line, as are
        // bytesOrText values without hex digits.
        if (const std::optional<QString> number = sqliteNumberLiteral(value, literal == Literal::sqliteReal)) {
            statement += *number;
            return;
        }
        break;
    case Literal::quoted: break;
    }
    dialect.appendLiteral(statement, value);
}

// MySQL's BOOLEAN is a tinyint(1), and a tinyint(1) unsigned serves the same way; SQLite
// files made from MySQL dumps declare them so too.
bool TargetColumn::isBooleanType(SQLDialect dialect, const QString &type)
{
    // Allows spaces and several attributes, as in "tinyint(1) unsigned zerofill"; "tinyint(4)" is
    // a plain number.
    static const QRegularExpression tinyintOne(
        QStringLiteral(R"(^tinyint\s*\(\s*1\s*\)(\s+(unsigned|signed|zerofill))*$)"));
    const QString name = type.trimmed().toLower();
    switch (dialect.kind()) {
    case SQLDialect::postgres: return name == QLatin1String("boolean") || name == QLatin1String("bool");
    case SQLDialect::mysql:
        return name == QLatin1String("boolean") || name == QLatin1String("bool") || tinyintOne.match(name).hasMatch();
    // SQLite accepts any type name, so "bool" may stand anywhere in it.
    case SQLDialect::sqlite: return name.contains(QLatin1String("bool")) || tinyintOne.match(name).hasMatch();
    case SQLDialect::mongo: return name == QLatin1String("bool"); // the BSON type of the field
    }
    return false;
}

// Ignores case but not space, so the caller trims first. Other words, "on" and "y" among them,
// give nothing rather than false.
std::optional<bool> TargetColumn::booleanWord(const QString &word)
{
    const QString lower = word.toLower();
    if (lower == u"true" || lower == u"t" || lower == u"yes")
        return true;
    if (lower == u"false" || lower == u"f" || lower == u"no")
        return false;
    return std::nullopt;
}

} // namespace marlox
