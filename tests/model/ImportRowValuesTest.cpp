/*
 * Checks how one CSV record becomes the row of cells to insert, mainly through importRowValues
 * with an ImportRowPlan. A field with an InferredKind belongs to a new table: its cell is trimmed,
 * converted or refused according to that kind and the dialect. A field without a kind belongs to
 * an existing table, where text passes through as read and the empty-cell settings decide what
 * becomes NULL. Refusals are thrown as DatabaseError with the row, the column and the value in the
 * message. The last test covers the step before that, where a column's numbers are measured to
 * size a MySQL decimal.
 */
#include "model/DatabaseError.h"
#include "model/EmptyTextColumns.h"
#include "model/ImportRowValues.h"

#include <gtest/gtest.h>

using namespace marlox;

namespace {

using K = InferredKind;

// The cell as CSV::parse gives it: an unquoted empty field is a null QString.
const QString kUnquotedEmpty = QString();
// Empty but not null, which is the sole difference from an unquoted field. QString's == treats the
// two as equal, so tests can tell them apart just by whether the result is NULL.
const QString kQuotedEmpty = QStringLiteral("");

// A plan with one new column read from file column 0. Its kind is not marked as chosen by the user
// and its decimal size is left at the default.
ImportRowPlan newTable(SQLDialect dialect, K kind, bool emptyAsNull = true)
{
    return ImportRowPlan{{ImportField{0, QStringLiteral("c"), kind}}, emptyAsNull, dialect};
}

} // namespace

TEST(ImportRowValues, NewTableCellsBecomeTheValuesTheirKindHolds)
{
    struct Case {
        SQLDialect dialect;
        K kind;
        QString cell;
        Cell expected;
        // Stands last with a default so that a row can leave it out; rows ending in false switch
        // the conversion of empty cells to NULL off.
        bool emptyAsNull = true;
    };
    const SQLDialect pg = SQLDialect::postgres, lite = SQLDialect::sqlite, my = SQLDialect::mysql;
    // The SQLite decimals here survive a trip through a double: 9007199254740992 is 2 to the power
    // 53 and exact, and 1.50 is still the same number. The long MySQL value fills decimal(38,10)
    // completely, with 28 digits before the point and 10 after. The zeros that end 1.5000000000000
    // go beyond the scale, but dropping them loses nothing, so the value is accepted.
    const QList<Case> cases = {
        // Booleans: the six words in any case, trimmed, in the dialect's spelling.
        {pg, K::boolean, QStringLiteral(" Yes "), QStringLiteral("true")},
        {pg, K::boolean, QStringLiteral("F"), QStringLiteral("false")},
        {lite, K::boolean, QStringLiteral("TRUE"), QStringLiteral("1")},
        {my, K::boolean, QStringLiteral("no"), QStringLiteral("0")},
        // Numbers go trimmed, as written.
        {pg, K::integer, QStringLiteral(" 42 "), QStringLiteral("42")},
        {pg, K::integer, QStringLiteral("-2147483648"), QStringLiteral("-2147483648")},
        {lite, K::integer, QStringLiteral("9223372036854775807"), QStringLiteral("9223372036854775807")},
        {pg, K::decimal, QStringLiteral("99999999999999999999"), QStringLiteral("99999999999999999999")},
        {lite, K::decimal, QStringLiteral("0.1"), QStringLiteral("0.1")},
        {lite, K::decimal, QStringLiteral("1.50"), QStringLiteral("1.50")},
        {lite, K::decimal, QStringLiteral("9007199254740992"), QStringLiteral("9007199254740992")},
        {lite, K::decimal, QStringLiteral("1e20"), QStringLiteral("1e20")},
        {my, K::decimal, QStringLiteral("1234567890123456789012345678.0123456789"),
         QStringLiteral("1234567890123456789012345678.0123456789")},
        {my, K::decimal, QStringLiteral("1.5000000000000"), QStringLiteral("1.5000000000000")},
        // Dates go into dates and timestamps.
        {pg, K::date, QStringLiteral("2024-02-29"), QStringLiteral("2024-02-29")},
        {pg, K::timestamp, QStringLiteral("2024-02-29"), QStringLiteral("2024-02-29")},
        {pg, K::timestamp, QStringLiteral("2024-02-29T10:00:00+02:00"), QStringLiteral("2024-02-29T10:00:00+02:00")},
        // Text keeps its spaces; only an unquoted empty field is NULL, a quoted one the
        // empty string.
        {pg, K::text, QStringLiteral(" a "), QStringLiteral(" a ")},
        {pg, K::text, kUnquotedEmpty, std::nullopt},
        {pg, K::text, kQuotedEmpty, QStringLiteral("")},
        {pg, K::text, QStringLiteral("   "), std::nullopt},
        {pg, K::text, kUnquotedEmpty, QStringLiteral(""), false},
        {pg, K::text, QStringLiteral("   "), QStringLiteral("   "), false},
        // A typed column has no empty string: blank is NULL.
        {pg, K::integer, kQuotedEmpty, std::nullopt},
        {pg, K::boolean, QStringLiteral(" "), std::nullopt},
    };
    for (const Case &c : cases) {
        const CellRow values = importRowValues(newTable(c.dialect, c.kind, c.emptyAsNull), {c.cell}, 1);
        // Must be an ASSERT: it leaves the test on a wrong size, before values[0] is read.
        ASSERT_EQ(values.size(), 1);
        EXPECT_EQ(values[0], c.expected) << toString(c.kind).toStdString() << " " << c.cell.toStdString();
    }
}

// A refusal has to be an exception, since a value changed quietly would be noticed only after the
// import. Each case gives the cell and the way the message is expected to show it.
TEST(ImportRowValues, AValueItsColumnCannotHoldStopsTheRunNamingRowAndColumn)
{
    struct Case {
        SQLDialect dialect;
        K kind;
        QString cell;
        QString shown;
        bool emptyAsNull = true;
    };
    const SQLDialect pg = SQLDialect::postgres, lite = SQLDialect::sqlite, my = SQLDialect::mysql;
    // Many cases sit one step past a limit. 2147483648 is one above a 32-bit integer and
    // 9223372036854775808 one above a 64-bit one. For MySQL's decimal(38,10), 0.12345678901 has
    // eleven decimals and 1e28 has 29 digits before the point, where 28 fit. For SQLite,
    // 0.30000000000000001 reads as the same double as 0.3, so its last digit would be lost.
    const QList<Case> cases = {
        // Once silently false.
        {pg, K::boolean, QStringLiteral("maybe"), QStringLiteral("\"maybe\"")},
        {pg, K::boolean, QStringLiteral("1"), QStringLiteral("\"1\"")},
        {lite, K::boolean, QStringLiteral("2"), QStringLiteral("\"2\"")},
        // Once stored as 1.0e+20, or rounded to the column's scale.
        {lite, K::decimal, QStringLiteral("99999999999999999999"), QStringLiteral("\"99999999999999999999\"")},
        {lite, K::decimal, QStringLiteral("0.30000000000000001"), QStringLiteral("\"0.30000000000000001\"")},
        {lite, K::decimal, QStringLiteral("1e999"), QStringLiteral("\"1e999\"")},
        {my, K::decimal, QStringLiteral("0.12345678901"), QStringLiteral("\"0.12345678901\"")},
        {my, K::decimal, QStringLiteral("1e28"), QStringLiteral("\"1e28\"")},
        // Out of the column's range, or of another kind.
        {pg, K::integer, QStringLiteral("2147483648"), QStringLiteral("\"2147483648\"")},
        {my, K::integer, QStringLiteral("1.0"), QStringLiteral("\"1.0\"")},
        {lite, K::bigint, QStringLiteral("9223372036854775808"), QStringLiteral("\"9223372036854775808\"")},
        {pg, K::decimal, QStringLiteral("12,5"), QStringLiteral("\"12,5\"")},
        {pg, K::date, QStringLiteral("2024-02-29 10:00"), QStringLiteral("\"2024-02-29 10:00\"")},
        {pg, K::timestamp, QStringLiteral("yesterday"), QStringLiteral("\"yesterday\"")},
        // Blank cells cannot be empty strings in a typed column.
        {pg, K::integer, kUnquotedEmpty, QStringLiteral("an empty value"), false},
        {pg, K::date, QStringLiteral("  "), QStringLiteral("a blank value"), false},
        // Long values are cut for the message.
        {pg, K::integer, QString(50, u'x'), u'"' + QString(40, u'x') + QChar(0x2026) + u'"'},
    };
    for (const Case &c : cases) {
        // Two fields, so that the message has to pick the right name: the "1" in the text column
        // "id" is accepted and the fault lies in "flag".
        const ImportRowPlan plan{{ImportField{0, QStringLiteral("id"), K::text}, ImportField{1, QStringLiteral("flag"), c.kind}},
                                 c.emptyAsNull, c.dialect};
        try {
            // 1001 is passed in by the caller and comes back in the message; importRowValues does
            // not count rows itself. The ADD_FAILURE after the call is reached only if nothing was
            // thrown.
            importRowValues(plan, {QStringLiteral("1"), c.cell}, 1001);
            ADD_FAILURE() << "accepted " << c.cell.toStdString() << " as " << toString(c.kind).toStdString();
        } catch (const DatabaseError &error) {
            // The whole message is compared, so any change to its wording has to be made here too.
            EXPECT_EQ(error.message, QStringLiteral("Row 1001, column \"flag\": ") + c.shown
                                         + QStringLiteral(" does not fit the new column's type ")
                                         + c.dialect.typeName(c.kind)
                                         + QStringLiteral(". Nothing was imported; choose a type that holds it "
                                                          "(text holds any value) and import again."));
        }
    }
}

TEST(ImportRowValues, ExistingTableCellsGoAsReadInMappingOrder)
{
    // The mapping reads file columns 2 and 0; column 3 is beyond a short record.
    const QList<ImportField> fields = {{2, QStringLiteral("b"), std::nullopt},
                                       {0, QStringLiteral("a"), std::nullopt},
                                       {3, QStringLiteral("d"), std::nullopt}};
    // The expected row follows the mapping, not the file: column 2 first, then column 0 with its
    // spaces kept, then NULL for the field the record does not have. The quoted empty cell stays
    // an empty string, because holdsEmptyText is left at its default.
    const QStringList record = {QStringLiteral(" 7 "), QStringLiteral("skipped"), kQuotedEmpty};
    EXPECT_EQ(importRowValues(ImportRowPlan{fields, true, SQLDialect::mysql}, record, 1),
              (CellRow{QStringLiteral(""), QStringLiteral(" 7 "), std::nullopt}));
    // Blank text is kept here, whereas a new text column turns it into NULL. With emptyAsNull off,
    // the missing field 3 becomes an empty string just like an unquoted empty one.
    const QStringList spaces = {QStringLiteral("   "), QString(), kUnquotedEmpty};
    EXPECT_EQ(importRowValues(ImportRowPlan{fields, true, SQLDialect::mysql}, spaces, 1),
              (CellRow{std::nullopt, QStringLiteral("   "), std::nullopt}));
    EXPECT_EQ(importRowValues(ImportRowPlan{fields, false, SQLDialect::mysql}, spaces, 1),
              (CellRow{QStringLiteral(""), QStringLiteral("   "), QStringLiteral("")}));
}

// Which existing columns take a quoted empty cell as NULL, for type spellings the
// engines' catalogs give beyond the plain ones the import tests create.
TEST(ImportRowValues, AColumnHoldsTheEmptyTextByItsTypesKind)
{
    struct Case {
        SQLDialect dialect;
        const char *type;
        bool holds;
    };
    // The answer depends on the whole spelling and not just on the first word. An array of
    // character varying has no empty value written as empty text, though its element type does,
    // and an enum holds the empty string only when it is one of its members. SQLite's affinity
    // rules look for parts of words: NVARCHAR contains CHAR and counts as text, while POINT
    // contains INT.
    const QList<Case> cases = {
        {SQLDialect::postgres, "interval year to month", false},
        {SQLDialect::postgres, "time(3) with time zone", false},
        {SQLDialect::postgres, "character varying(20)[]", false},
        {SQLDialect::postgres, "bit varying(8)", true},
        {SQLDialect::postgres, "mood", true}, // unknown here; a writer reads enums and domains (TargetColumn)
        {SQLDialect::mysql, "bigint(20) unsigned zerofill", false},
        {SQLDialect::mysql, "enum('it''s','a')", false},
        {SQLDialect::mysql, "enum('a','')", true},
        {SQLDialect::mysql, "mediumtext", true},
        {SQLDialect::mysql, "longblob", false},
        {SQLDialect::sqlite, "STRING", false}, // no keyword of the rules: NUMERIC affinity
        {SQLDialect::sqlite, "NVARCHAR(10)", true},
        {SQLDialect::sqlite, "FLOATING POINT", false}, // "INT" comes first: INTEGER
        {SQLDialect::sqlite, "ANY", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(holdsEmptyText(c.dialect, QString::fromLatin1(c.type)), c.holds);
        // holdsEmptyText is set by hand from the type, because importRowValues sees the flag and
        // not the type's name.
        ImportField field{0, QStringLiteral("c"), std::nullopt};
        field.holdsEmptyText = holdsEmptyText(c.dialect, QString::fromLatin1(c.type));
        // The flag matters only while emptyAsNull is on. With it off, as in the check below, the
        // quoted empty cell goes in as an empty string even where the type cannot hold one.
        EXPECT_EQ(importRowValues(ImportRowPlan{{field}, true, c.dialect}, {kQuotedEmpty}, 1),
                  (CellRow{c.holds ? Cell(QStringLiteral("")) : Cell()}));
        EXPECT_EQ(importRowValues(ImportRowPlan{{field}, false, c.dialect}, {kQuotedEmpty}, 1),
                  (CellRow{QStringLiteral("")}));
    }
}

// A code such as "004" or "+33" met past the sampled rows in a numeric column would be
// stored as another text ("4", "33"): it stops the run, as a value of another kind does.
// A kind the user picked is the user's choice: the number goes in.
TEST(ImportRowValues, NumbersSpelledOtherwiseThanPlainlyAreTheirNumbersOnlyByTheUsersChoice)
{
    struct Case {
        SQLDialect dialect;
        K kind;
        QString cell;
        QString plain;
    };
    const SQLDialect pg = SQLDialect::postgres, lite = SQLDialect::sqlite, my = SQLDialect::mysql;
    // The plain form drops a plus sign and needless leading zeros and nothing else: "+01.50" gives
    // "1.50" with its last zero, "+.5" gives ".5" without a zero put in front, and "000" keeps one
    // zero.
    const QList<Case> cases = {
        {pg, K::integer, QStringLiteral("004"), QStringLiteral("4")},
        {lite, K::integer, QStringLiteral(" +33 "), QStringLiteral("33")},
        {my, K::bigint, QStringLiteral("-0042"), QStringLiteral("-42")},
        {pg, K::decimal, QStringLiteral("+01.50"), QStringLiteral("1.50")},
        {lite, K::decimal, QStringLiteral("00.5"), QStringLiteral("0.5")},
        {my, K::decimal, QStringLiteral("+.5"), QStringLiteral(".5")},
        {my, K::integer, QStringLiteral("000"), QStringLiteral("0")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.cell.toStdString() + " as " + toString(c.kind).toStdString());
        ImportRowPlan plan{{ImportField{0, QStringLiteral("code"), c.kind}}, true, c.dialect};
        try {
            importRowValues(plan, {c.cell}, 1200);
            ADD_FAILURE() << "accepted";
        } catch (const DatabaseError &error) {
            // The cell is quoted untrimmed, so " +33 " appears with its spaces, while the value it
            // would be stored as is trimmed.
            EXPECT_EQ(error.message, QStringLiteral("Row 1200, column \"code\": \"") + c.cell
                                         + QStringLiteral("\" would be stored as ") + c.plain
                                         + QStringLiteral(" in the new column's type ") + c.dialect.typeName(c.kind)
                                         + QStringLiteral(". Nothing was imported; choose the text type to keep it "
                                                          "as written and import again."));
        }
        // The same plan and cell now pass, so kindChosen alone decides between refusing and
        // converting.
        plan.fields[0].kindChosen = true;
        EXPECT_EQ(importRowValues(plan, {c.cell}, 1200), CellRow{c.plain});
    }
    // Plain spellings are as they were.
    const ImportRowPlan plan{{ImportField{0, QStringLiteral("n"), K::decimal}}, true, SQLDialect::postgres};
    // This plan leaves kindChosen unset, so these spellings must pass without the user's choice.
    for (const QString &plain : {QStringLiteral("0"), QStringLiteral("-0.5"), QStringLiteral("10.0"), QStringLiteral(".5")})
        EXPECT_EQ(importRowValues(plan, {plain}, 1), CellRow{plain});
}

// MySQL's decimal is sized from the column's numbers: at least decimal(38,10), wider
// where a value needs more digits, up to the engine's 65 and 30.
TEST(ImportRowValues, MySQLDecimalsAreSizedFromTheColumnsNumbers)
{
    struct Case {
        QStringList values;
        DecimalSize size;
    };
    // At least 28 digits are kept before the point and the scale grows on its own: sixteen
    // decimals give 28 + 16 = 44. 1e40 has 41 digits before the point, and 41 + 10 = 51. When 65
    // is not enough, the scale gives way: 59 digits before the point leave 6. 1e-40 would need 40
    // decimals but stops at 30. Empty cells and texts such as "n/a" do not affect the size.
    const QList<Case> cases = {
        {{}, {38, 10}},
        {{QStringLiteral("1.5"), QStringLiteral(""), QStringLiteral("n/a"), QStringLiteral("-3")}, {38, 10}},
        {{QStringLiteral("-6.0816898345900012"), QStringLiteral("145.39")}, {44, 16}},
        {{QStringLiteral("1e40")}, {51, 10}},
        {{QStringLiteral("12345678901234567890123456789012345678901234567890123456789.5")}, {65, 6}},
        {{QStringLiteral("0.000000000000000000000000000001")}, {58, 30}},
        {{QStringLiteral("1e-40")}, {58, 30}},
        {{QStringLiteral(" +0001.25 ")}, {38, 10}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.values.join(u'|').toStdString());
        // One ColumnDigits gathers the needs of the whole column, so the widest integer part and
        // the longest fraction may come from different values.
        ColumnDigits digits;
        for (const QString &value : c.values)
            digits.add(value);
        const DecimalSize size = decimalSizeFor(digits);
        EXPECT_EQ(size.precision, c.size.precision);
        EXPECT_EQ(size.scale, c.size.scale);
    }
    // Only MySQL's decimal uses the size; the other types ignore it.
    EXPECT_EQ(newColumnType(SQLDialect::mysql, K::decimal, DecimalSize{44, 16}), QStringLiteral("decimal(44,16)"));
    EXPECT_EQ(newColumnType(SQLDialect::postgres, K::decimal, DecimalSize{44, 16}), QStringLiteral("numeric"));
    EXPECT_EQ(newColumnType(SQLDialect::sqlite, K::decimal, DecimalSize{44, 16}), QStringLiteral("REAL"));
    EXPECT_EQ(newColumnType(SQLDialect::mysql, K::integer, DecimalSize{44, 16}), QStringLiteral("int"));

    // The column takes what its size holds and refuses what it would round.
    ImportRowPlan plan{{ImportField{0, QStringLiteral("lat"), K::decimal}}, true, SQLDialect::mysql};
    // The size must be copied into the plan, or the cells would be checked against the default
    // one.
    plan.fields[0].decimalSize = DecimalSize{44, 16};
    EXPECT_EQ(importRowValues(plan, {QStringLiteral("-6.0816898345900012")}, 1),
              CellRow{QStringLiteral("-6.0816898345900012")});
    // 28 digits before the point are exactly what decimal(44,16) leaves, since 44 - 16 = 28.
    EXPECT_EQ(importRowValues(plan, {QStringLiteral("1234567890123456789012345678")}, 1),
              CellRow{QStringLiteral("1234567890123456789012345678")});
    // Each is one digit too long: seventeen decimals against a scale of 16, and 29 digits before
    // the point against 28.
    for (const QString &rounded : {QStringLiteral("0.12345678901234567"), QStringLiteral("1e28")}) {
        try {
            importRowValues(plan, {rounded}, 7);
            ADD_FAILURE() << "accepted " << rounded.toStdString();
        } catch (const DatabaseError &error) {
            // Only the start is compared, up to the type with its size; the advice that follows is
            // checked in full by the earlier refusal test.
            EXPECT_TRUE(error.message.startsWith(QStringLiteral("Row 7, column \"lat\": \"") + rounded
                                                 + QStringLiteral("\" does not fit the new column's type decimal(44,16).")))
                << error.message.toStdString();
        }
    }
}
