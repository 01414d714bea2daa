/*
 * Proposes the columns of an import from a sample of its rows. infer() finds how many columns
 * there are, names them through sanitize() and uniqueNames(), and gives each the kind that its
 * sampled values share. The kind of a list is built from the kind of each single value, which is
 * decided by the form of the trimmed text. The patterns are shared by all calls and not changed
 * after they are built.
 */
#include "model/CSVTypeInference.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <charconv>

namespace marlox {

namespace {

struct Patterns {
    // Nineteen digits are the most a 64-bit integer can have; a longer run of digits fails here
    // and is caught by the decimal pattern.
    QRegularExpression integer{QStringLiteral("^[+-]?[0-9]{1,19}$")};
    // Admits "1.5", "1.", ".5" and "15", each with an optional exponent, so every text of the
    // integer form has the decimal form too.
    QRegularExpression decimal{QStringLiteral("^[+-]?([0-9]+\\.[0-9]*|\\.[0-9]+|[0-9]+)([eE][+-]?[0-9]+)?$")};
    QRegularExpression date{QStringLiteral("^[0-9]{4}-[0-9]{2}-[0-9]{2}$")};
    QRegularExpression timestamp{QStringLiteral(
        "^[0-9]{4}-[0-9]{2}-[0-9]{2}[T ][0-9]{2}:[0-9]{2}(:[0-9]{2}(\\.[0-9]+)?)?([Zz]|[+-][0-9]{2}:?[0-9]{2})?$")};
    QSet<QString> booleans{QStringLiteral("true"), QStringLiteral("false"), QStringLiteral("t"),
                           QStringLiteral("f"),    QStringLiteral("yes"),   QStringLiteral("no")};
};

// Built once, thread-safely, on first use.
const Patterns &patterns()
{
    static const Patterns instance;
    return instance;
}

// `$` of these patterns would also match before a final line feed; the whole text must
// have the form.
bool matchesWhole(const QRegularExpression &pattern, const QString &text)
{
    return !text.endsWith(u'\n') && pattern.match(text).hasMatch();
}

bool isHorizontalSpace(QChar c)
{
    // The category takes in the no-break space and the other Unicode spaces, but no line feed or
    // carriage return.
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

// The integer of an ASCII text of at most 19 digits with an optional sign; nothing when it
// does not fit in 64 bits.
std::optional<qint64> int64Of(const QString &text)
{
    const QByteArray ascii = text.toLatin1();
    const char *begin = ascii.constData();
    const char *end = begin + ascii.size();
    // std::from_chars accepts a minus sign but no plus, so the plus is stepped over.
    if (begin != end && *begin == '+')
        ++begin;
    qint64 value = 0;
    const auto [stop, error] = std::from_chars(begin, end, value);
    if (error != std::errc() || stop != end)
        return std::nullopt;
    return value;
}

qsizetype signLength(const QString &number)
{
    return number.startsWith(u'+') || number.startsWith(u'-') ? 1 : 0;
}

// Where a number's digits start once its sign and the leading zeros of its integer part
// are left out; zeros go only while a digit follows ("00" → "0", "00.5" → "0.5").
qsizetype plainDigitsStart(const QString &number)
{
    qsizetype start = signLength(number);
    // The last digit before a point or the end is kept: in "0.5" the zero is followed by a point
    // and stays, in "007" two zeros go.
    while (start + 1 < number.size() && number[start] == u'0' && number[start + 1].isDigit())
        ++start;
    return start;
}

} // namespace

size_t qHash(const InferredColumn &column, size_t seed)
{
    // The kind goes in as an int. All the fields that take part in the comparison are hashed, and
    // none besides them, so equal columns get equal hashes.
    return qHashMulti(seed, column.id, column.name, int(column.kind), column.include, column.samples);
}

QString CSVTypeInference::trimmed(const QString &value)
{
    qsizetype begin = 0;
    qsizetype end = value.size();
    // A value of nothing but spaces is used up by this loop; the second one then has nothing to do
    // and the result is empty.
    while (begin < end && isHorizontalSpace(value[begin]))
        ++begin;
    while (end > begin && isHorizontalSpace(value[end - 1]))
        --end;
    // Most values have nothing to trim: they are shared, not copied (an import trims
    // every cell it reads).
    if (begin == 0 && end == value.size())
        return value;
    return value.sliced(begin, end - begin);
}

std::optional<InferredKind> CSVTypeInference::kind(const QString &value)
{
    const QString text = trimmed(value);
    if (text.isEmpty())
        return std::nullopt;
    const Patterns &p = patterns();
    const bool isNumber = matchesWhole(p.decimal, text);
    // Has to come before the integer test, which would accept these spellings. For "-07" the sign
    // has length 1 but the plain digits start at 2, so it is text; for "-7" both are 1 and it goes
    // on as a number.
    if (isNumber && (text.startsWith(u'+') || plainDigitsStart(text) != signLength(text)))
        return InferredKind::text;
    if (matchesWhole(p.integer, text)) {
        const std::optional<qint64> number = int64Of(text);
        // Nineteen digits may still be too many: 9999999999999999999 is above 9223372036854775807
        // and becomes a decimal.
        if (!number)
            return InferredKind::decimal;
        // -2147483648 counts as big: its magnitude is beyond the 32-bit maximum.
        return *number > 2147483647 || *number < -2147483647 ? InferredKind::bigint : InferredKind::integer;
    }
    // The pattern only admits texts that read as a double (huge exponents included).
    if (isNumber)
        return InferredKind::decimal;
    // "1" and "0" never get here, as they have already been taken for integers.
    if (p.booleans.contains(text.toLower()))
        return InferredKind::boolean;
    if (matchesWhole(p.date, text))
        return InferredKind::date;
    if (matchesWhole(p.timestamp, text))
        return InferredKind::timestamp;
    return InferredKind::text;
}

QString CSVTypeInference::plainNumber(const QString &text)
{
    // Expects a text that is already trimmed: " 04" does not match and comes back as it is.
    if (!matchesWhole(patterns().decimal, text))
        return text;
    // The digits start behind the sign, so a minus has to be put back: "-007" gives "7" and then
    // "-7".
    const QString digits = text.sliced(plainDigitsStart(text));
    return text.startsWith(u'-') ? u'-' + digits : digits;
}

InferredKind CSVTypeInference::kind(const QStringList &values)
{
    QSet<InferredKind> seen;
    for (const QString &value : values) {
        const std::optional<InferredKind> found = kind(value);
        // Blank values have no say, so a column with gaps keeps the kind of its other values.
        if (!found)
            continue;
        if (*found == InferredKind::text)
            return InferredKind::text;
        seen.insert(*found);
    }
    // All values were blank, or there were none. Without this test the empty set would pass the
    // first check below and become an integer column.
    if (seen.isEmpty())
        return InferredKind::text;
    // The checks run from narrow to wide, and the first set that holds all kinds seen wins:
    // integer with decimal gives decimal, date with timestamp gives timestamp, and integer with
    // boolean fits no set and ends as text.
    const auto within = [&](std::initializer_list<InferredKind> allowed) {
        return std::all_of(seen.cbegin(), seen.cend(), [&](InferredKind kind) {
            return std::find(allowed.begin(), allowed.end(), kind) != allowed.end();
        });
    };
    using K = InferredKind;
    if (within({K::integer}))
        return K::integer;
    if (within({K::integer, K::bigint}))
        return K::bigint;
    if (within({K::integer, K::bigint, K::decimal}))
        return K::decimal;
    if (within({K::boolean}))
        return K::boolean;
    if (within({K::date}))
        return K::date;
    if (within({K::date, K::timestamp}))
        return K::timestamp;
    return K::text;
}

QString CSVTypeInference::sanitize(const QString &name)
{
    QString out;
    bool lastWasSeparator = false;
    // Goes by code points, so that a letter made of two UTF-16 units is not split. "Unit Price
    // (€)" becomes "unit_price": a run of other characters gives one underscore, none is put at
    // the start, and the one left at the end is cut off.
    for (const char32_t c : name.toLower().toUcs4()) {
        if (QChar::isLetterOrNumber(c)) {
            out += QString::fromUcs4(&c, 1);
            lastWasSeparator = false;
        } else if (!out.isEmpty() && !lastWasSeparator) {
            out += u'_';
            lastWasSeparator = true;
        }
    }
    while (out.endsWith(u'_'))
        out.chop(1);
    if (out.isEmpty())
        return QStringLiteral("column");
    if (QChar::isNumber(out.toUcs4().first()))
        out.prepend(u'_');
    return out;
}

QStringList CSVTypeInference::uniqueNames(const QStringList &names)
{
    // A repeat never takes a name that another column has or a repeat before it took.
    QSet<QString> taken(names.cbegin(), names.cend());
    QHash<QString, int> seen;
    QStringList out;
    out.reserve(names.size());
    for (const QString &name : names) {
        int &count = seen[name];
        if (++count == 1) {
            out.append(name);
            continue;
        }
        QString repeat;
        // The count moves past each number tried and is set back by one afterwards, because the
        // next repeat raises it again. With "a", "a", "a_2" the second "a" finds a_2 taken and
        // becomes a_3; a further "a" would try a_4.
        do
            repeat = name + u'_' + QString::number(count++);
        while (taken.contains(repeat));
        --count;
        taken.insert(repeat);
        out.append(repeat);
    }
    return out;
}

QList<InferredColumn> CSVTypeInference::infer(const std::optional<QStringList> &header,
                                              std::span<const QStringList> rows, qsizetype sampleLimit)
{
    // The limit is brought between 0 and the number of rows, as first() must not be asked for more
    // than there are.
    const std::span<const QStringList> sample = rows.first(std::min<size_t>(rows.size(), size_t(std::max<qsizetype>(0, sampleLimit))));
    qsizetype count = header ? header->size() : 0;
    for (const QStringList &row : sample)
        count = std::max(count, row.size());

    QStringList names;
    for (qsizetype i = 0; i < count; ++i) {
        const QString cell = header ? header->value(i) : QString();
        // A blank or absent header cell is named by its position counted from 1, so the third
        // column becomes "column3".
        names.append(trimmed(cell).isEmpty() ? QStringLiteral("column") + QString::number(i + 1) : sanitize(cell));
    }
    // Must follow the sanitising, which can make different cells equal: "A b" and "a-b" both give
    // "a_b", and the second becomes "a_b_2".
    names = uniqueNames(names);

    QList<InferredColumn> columns;
    for (qsizetype i = 0; i < count; ++i) {
        QStringList values;
        values.reserve(qsizetype(sample.size()));
        // A row too short for this column gives an empty value, which does not affect the kind but
        // may show up among the samples.
        for (const QStringList &row : sample)
            values.append(row.value(i));
        InferredColumn column;
        column.id = i;
        column.name = names[i];
        column.kind = kind(values);
        column.samples = values.mid(0, 3);
        columns.append(column);
    }
    return columns;
}

} // namespace marlox
