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

// MySQL's BOOLEAN is a tinyint(1); SQLite files made from MySQL dumps declare it so too.
bool namesBoolean(SQLDialect dialect, const QString &type)
{
    static const QRegularExpression tinyintOne(
        QStringLiteral(R"(^tinyint\s*\(\s*1\s*\)(\s+(unsigned|signed|zerofill))*$)"));
    const QString name = type.trimmed().toLower();
    switch (dialect.kind()) {
    case SQLDialect::postgres: return name == QLatin1String("boolean") || name == QLatin1String("bool");
    case SQLDialect::mysql:
        return name == QLatin1String("boolean") || name == QLatin1String("bool") || tinyintOne.match(name).hasMatch();
    case SQLDialect::sqlite: return name.contains(QLatin1String("bool")) || tinyintOne.match(name).hasMatch();
    case SQLDialect::mongo: return false;
    }
    return false;
}

bool isBinaryDigits(QStringView text)
{
    return !text.isEmpty() && std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c == u'0' || c == u'1'; });
}

QString shown(const QString &text)
{
    constexpr qsizetype kShown = 40;
    return u'"' + (text.size() > kShown ? text.left(kShown) + QChar(0x2026) : text) + u'"';
}

} // namespace

TargetColumn::TargetColumn(SQLDialect dialect, const QString &type, std::optional<QStringList> enumLabels)
    : m_dialect(dialect), m_booleanWords(namesBoolean(dialect, type)),
      m_holdsEmptyText(enumLabels ? enumLabels->contains(QString()) : marlox::holdsEmptyText(dialect, type))
{
    if (dialect.kind() == SQLDialect::mysql) {
        if (const std::optional<int> width = mysqlBitWidth(type)) {
            m_rule = Rule::bits;
            m_bits = *width;
            m_booleanWords = *width == 1;
        }
    } else if (dialect.kind() == SQLDialect::sqlite && sqliteTakesNumbers(type)) {
        m_rule = Rule::sqliteNumber;
    }
}

TargetColumn::Literal TargetColumn::literal(Given given) const
{
    if (given == Given::hexBytes)
        return Literal::binary;
    switch (m_rule) {
    case Rule::asGiven: return Literal::quoted;
    case Rule::bits: return Literal::bare;
    case Rule::sqliteNumber: return Literal::sqliteNumber;
    }
    return Literal::quoted;
}

bool TargetColumn::converts(Given given) const
{
    return given != Given::hexBytes && (m_booleanWords || m_rule == Rule::bits);
}

TargetColumn::Taken TargetColumn::take(const QString &text, Given given) const
{
    if (!converts(given))
        return Taken{text, {}};
    if (m_booleanWords) {
        if (const std::optional<bool> truth = booleanWord(CSVTypeInference::trimmed(text)))
            return Taken{m_dialect.booleanLiteral(*truth), {}};
    }
    if (m_rule == Rule::bits)
        return bitsOf(text, given);
    return Taken{text, {}};
}

TargetColumn::Taken TargetColumn::bitsOf(const QString &text, Given given) const
{
    const QString type = QStringLiteral("bit(%1)").arg(m_bits);
    if (given == Given::bitString) {
        if (const std::optional<QString> number = bitStringLiteral(text, m_bits))
            return Taken{number, {}};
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
    const std::optional<QString> number = given == Given::written && m_bits >= 2 && trimmed.size() == m_bits
            && isBinaryDigits(trimmed)
        ? bitStringLiteral(trimmed, m_bits)
        : bitLiteral(text, m_bits);
    if (number)
        return Taken{number, {}};
    const QString largest = m_bits >= 64 ? QStringLiteral("18446744073709551615") : QString::number((quint64(1) << m_bits) - 1);
    return Taken{std::nullopt, QStringLiteral("%1 is no whole number from 0 to %2, which a %3 column holds; as text the "
                                              "server would store the bits of its characters instead.")
                                   .arg(shown(text), largest, type)};
}

void TargetColumn::appendLiteral(QString &statement, SQLDialect dialect, Literal literal, const QString &value)
{
    switch (literal) {
    case Literal::binary: BinaryText::appendSQLLiteral(statement, dialect, QStringView(value).sliced(2)); return;
    case Literal::bare: statement += value; return;
    case Literal::sqliteNumber:
        if (const std::optional<QString> number = sqliteNumberLiteral(value)) {
            statement += *number;
            return;
        }
        break;
    case Literal::quoted: break;
    }
    dialect.appendLiteral(statement, value);
}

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
