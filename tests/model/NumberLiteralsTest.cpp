// Numbers spelled so that the engine stores the number meant.
#include "model/NumberLiterals.h"
#include "model/NumberText.h"
#include "model/PostgresArrayText.h"

#include <sqlite3.h>

#include <bit>
#include <limits>
#include <random>

#include <gtest/gtest.h>

using namespace marlox;

namespace {

// The double SQLite itself (the library the program links) makes of a literal.
class SQLiteReader {
public:
    // A private in-memory database: the literals are computed without any table, so one connection
    // serves all reads.
    SQLiteReader() { sqlite3_open(":memory:", &m_db); }
    // SQLite refuses to close a connection that still has open statements, so read() has to
    // finalize each statement it prepared.
    ~SQLiteReader() { sqlite3_close(m_db); }

    // Gives nothing when the literal is no valid SQL and also when SQLite makes something other
    // than a REAL of it. A real written as "3" instead of "3.0" therefore counts as a failure.
    std::optional<double> read(const QString &literal)
    {
        sqlite3_stmt *statement = nullptr;
        const QByteArray sql = "SELECT " + literal.toUtf8();
        if (sqlite3_prepare_v2(m_db, sql.constData(), -1, &statement, nullptr) != SQLITE_OK)
            return std::nullopt;
        std::optional<double> value;
        // The type is asked first because sqlite3_column_double would convert an integer silently
        // and hide the difference.
        if (sqlite3_step(statement) == SQLITE_ROW && sqlite3_column_type(statement, 0) == SQLITE_FLOAT)
            value = sqlite3_column_double(statement, 0);
        sqlite3_finalize(statement);
        return value;
    }

private:
    sqlite3 *m_db = nullptr;
};

// Read at run time, so that the sum below is computed by the processor that runs the test.
bool longDoubleIsExtended()
{
    volatile long double epsilon = std::numeric_limits<long double>::epsilon();
    // Epsilon is the step from 1 to the next long double. Extended arithmetic keeps the sum apart
    // from 1, while arithmetic in double rounds it back to 1.
    return 1.0L + epsilon != 1.0L;
}

// Tells -0.0 from 0.0, which == takes for equal.
bool sameBits(double a, double b)
{
    return std::bit_cast<quint64>(a) == std::bit_cast<quint64>(b);
}

} // namespace

TEST(NumberLiterals, ASQLiteRealIsWrittenSoThatSQLiteReadsThatDouble)
{
    struct Case {
        double value;
        const char *literal;
    };
    // Whole numbers keep ".0" so that they stay REAL and do not turn into integers, and -0.0 keeps
    // its sign. SQL has no word for infinity here, so a literal too large for a double stands in
    // for it.
    const QList<Case> cases{
        // SQLite reads "40.191357" as 40.191356999999996: the digits lie near halfway.
        {40.191357, "40.191357000000004"},
        {-78.299709, "-78.299708999999993"},
        {0.1, "0.1"},
        {2.5, "2.5"},
        {3.0, "3.0"},
        {9007199254740992.0, "9007199254740992.0"},
        {1e20, "1e+20"},
        {-0.0, "-0.0"},
        {std::numeric_limits<double>::infinity(), "9e999"},
        {-std::numeric_limits<double>::infinity(), "-9e999"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(sqliteRealLiteral(c.value), QString::fromLatin1(c.literal)) << c.literal;
    // Beyond 10^307 SQLite rounds twice whatever the digits: the binary digits and powers
    // of two are exact, 8755388045990217 * 2^-1073 here.
    const QString tiny = sqliteRealLiteral(8.651472899065772e-308);
    EXPECT_TRUE(tiny.startsWith(QStringLiteral("(8755388045990217.0 / 4611686018427387904 / "))) << tiny.toStdString();
    // Each of the 17 divisors is 2^62, together 2^1054; the final 524288 is 2^19, which makes
    // 2^1073. Dividing in steps is needed because 2^1073 itself is beyond a double.
    EXPECT_EQ(tiny.count(QStringLiteral(" / 4611686018427387904")), 17) << tiny.toStdString();
    EXPECT_TRUE(tiny.endsWith(QStringLiteral(" / 524288)"))) << tiny.toStdString();
}

// Six-decimal coordinates and doubles of any bits: SQLite reads back each one.
TEST(NumberLiterals, SQLiteReadsEveryCoordinateAndAnyDoubleBackAsSpelled)
{
    // Both SQLite and the spelling count on extended precision, which valgrind's
    // emulation of the processor lacks (it computes a long double as a double).
    if (!longDoubleIsExtended())
        GTEST_SKIP() << "long double has only a double's precision here (valgrind emulates it so), and SQLite's "
                        "reading of decimal text depends on it";
    SQLiteReader sqlite;
    // A fixed seed gives the same numbers on each run, so a failure can be repeated.
    std::mt19937_64 random(42);
    QStringList wrong;
    // Ten failures are enough to show a pattern and end the loop early.
    for (int i = 0; i < 20000 && wrong.size() < 10; ++i) {
        // The remainder runs from 0 to 360000000, so the result lies between -180 and 180 in steps
        // of a millionth. The cast to qint64 comes before the subtraction, which would wrap in
        // unsigned arithmetic. Parsing "40191357e-6" gives the double nearest to the decimal.
        const double coordinate = *parseDouble(QString::number(qint64(random() % 360000001) - 180000000) + QStringLiteral("e-6"));
        double any = 0;
        // Random bits can also spell NaN or an infinity; those are drawn again.
        do {
            any = std::bit_cast<double>(quint64(random()));
        } while (!std::isfinite(any));
        for (const double value : {coordinate, any}) {
            const QString literal = sqliteRealLiteral(value);
            const std::optional<double> read = sqlite.read(literal);
            if (!read || !sameBits(*read, value))
                wrong.append(literal + QStringLiteral(" for ") + significantText(value, 17));
        }
    }
    // Comparing lists prints the failing literals, which a plain count would not.
    EXPECT_EQ(wrong, QStringList());
}

TEST(NumberLiterals, ANumberTextBecomesTheSQLiteLiteralOfItsNumber)
{
    struct Case {
        const char *text;
        bool real;
        const char *literal; // nothing: SQLite keeps the text
    };
    // The flag asks for a REAL even where the text is whole: "12" becomes 12.0. The largest 64-bit
    // integer stays an integer; 12345678901234567890 is beyond it and becomes the nearest double.
    // Text that overflows a double, such as 1e999, is refused and not turned into infinity.
    const QList<Case> cases{
        {"12", false, "12"},
        {"-7", false, "-7"},
        {" 12\t", false, "12"},
        {"+5", false, "5"},
        {"007", false, "7"},
        {"12", true, "12.0"},
        {"1.5", false, "1.5"},
        {"5.", false, "5.0"},
        {".5", false, "0.5"},
        {"1e2", false, "100.0"},
        {"40.191357", false, "40.191357000000004"},
        {"9223372036854775807", false, "9223372036854775807"},
        {"12345678901234567890", false, "1.2345678901234567e+19"},
        {"abc", false, nullptr},
        {"0x10", false, nullptr},
        {"1e999", false, nullptr},
        {"", false, nullptr},
        {"1 2", false, nullptr},
    };
    for (const Case &c : cases) {
        // A null pointer has to become an empty optional; passed through fromLatin1 it would be an
        // optional holding a null string.
        const std::optional<QString> expected = c.literal ? std::optional(QString::fromLatin1(c.literal)) : std::nullopt;
        EXPECT_EQ(sqliteNumberLiteral(QString::fromLatin1(c.text), c.real), expected) << c.text;
    }
}

TEST(NumberLiterals, SQLiteTakesNumbersInColumnsOfNumericAffinity)
{
    // SQLite looks for INT anywhere in the type name before it looks for CHAR, so CHARINT takes
    // numbers, and so does FLOATING POINT because of its last word. DATE and BOOLEAN match no rule
    // and fall to NUMERIC.
    for (const char *type : {"INTEGER", "int", "BIGINT", "REAL", "double precision", "FLOAT", "NUMERIC", "DECIMAL(5,2)",
                             "DATE", "BOOLEAN", "FLOATING POINT", "CHARINT"})
        EXPECT_TRUE(sqliteTakesNumbers(QString::fromLatin1(type))) << type;
    // A STRICT table's ANY keeps every value as given.
    for (const char *type : {"", "TEXT", "VARCHAR(20)", "CLOB", "BLOB", "ANY", " any "})
        EXPECT_FALSE(sqliteTakesNumbers(QString::fromLatin1(type))) << type;
}

TEST(NumberLiterals, ABitStringIsReadAsBinaryDigits)
{
    struct Case {
        const char *text;
        int width;
        const char *literal;
    };
    // The width limits the digits left after leading zeros: 22 digits fit bit(2) when they end in
    // 11, which is 3, but 100 needs three bits. Sixty-four ones are 2^64 - 1, so the value has to
    // be held unsigned.
    const QList<Case> cases{
        {"1010", 16, "10"},
        {"0000000000001010", 16, "10"},
        {" 11 ", 2, "3"},
        {"0000000000000000000011", 2, "3"},
        {"0", 1, "0"},
        {"000", 2, "0"},
        {"100", 2, nullptr},
        {"1111111111111111111111111111111111111111111111111111111111111111", 64, "18446744073709551615"},
        {"11111111111111111111111111111111111111111111111111111111111111111", 64, nullptr},
        {"12", 16, nullptr},
        {"b'1'", 16, nullptr},
        {"", 16, nullptr},
    };
    for (const Case &c : cases) {
        const std::optional<QString> expected = c.literal ? std::optional(QString::fromLatin1(c.literal)) : std::nullopt;
        EXPECT_EQ(bitStringLiteral(QString::fromLatin1(c.text), c.width), expected) << c.text << " in bit(" << c.width << ")";
    }
}

TEST(NumberLiterals, ABitValueIsAWholeNumberWithinTheColumnsBits)
{
    // A BIT without a width has one bit.
    EXPECT_EQ(mysqlBitWidth(u"bit(16)"), 16);
    EXPECT_EQ(mysqlBitWidth(u"BIT"), 1);
    EXPECT_EQ(mysqlBitWidth(u"bit(64)"), 64);
    EXPECT_EQ(mysqlBitWidth(u"bigint"), std::nullopt);
    EXPECT_EQ(mysqlBitWidth(u"bit varying"), std::nullopt);

    struct Case {
        const char *text;
        int width;
        const char *literal;
    };
    // The digits are decimal here: "10" is ten, where the binary reading above would make it two.
    // The limit is 2^width - 1, so 65535 fits 16 bits and 65536 does not. At width 64 the next
    // number no longer fits a quint64 and has to be refused, not wrapped.
    const QList<Case> cases{
        {"10", 16, "10"},
        {" 0010 ", 16, "10"},
        {"65535", 16, "65535"},
        {"65536", 16, nullptr},
        {"1", 1, "1"},
        {"2", 1, nullptr},
        {"18446744073709551615", 64, "18446744073709551615"},
        {"18446744073709551616", 64, nullptr},
        {"-1", 16, nullptr},
        {"+1", 16, nullptr},
        {"1.0", 16, nullptr},
        {"0x10", 16, nullptr},
        {"b'1'", 16, nullptr},
        {"", 16, nullptr},
    };
    for (const Case &c : cases) {
        const std::optional<QString> expected = c.literal ? std::optional(QString::fromLatin1(c.literal)) : std::nullopt;
        EXPECT_EQ(bitLiteral(QString::fromLatin1(c.text), c.width), expected) << c.text << " in bit(" << c.width << ")";
    }
}

TEST(NumberLiterals, APostgreSQLArrayGivesItsElements)
{
    struct Case {
        const char *text;
        std::optional<QStringList> elements;
    };
    // Nested arrays are flattened and a bounds prefix such as [0:1]= is skipped. An unquoted NULL
    // in any case is left out, while a quoted "NULL" is ordinary text. An empty array gives an
    // empty list, which differs from the missing result for malformed text.
    const QList<Case> cases{
        {"{1.5,NULL,\"-1.0\"}", QStringList{"1.5", "-1.0"}},
        {" { 1 , 2 } ", QStringList{"1", "2"}},
        {"{{1,2},{3,\"4\"}}", QStringList{"1", "2", "3", "4"}},
        {"[0:1]={1,2}", QStringList{"1", "2"}},
        {"{\"a\\\"b\",c\\,d,\"NULL\",null}", QStringList{"a\"b", "c,d", "NULL"}},
        {"{}", QStringList{}},
        {"{1,2", std::nullopt},
        {"{1}x", std::nullopt},
        {"1,2", std::nullopt},
        {"{\"open}", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(postgresArrayElements(QString::fromLatin1(c.text)), c.elements) << c.text;
}
