#include "model/DatabaseError.h"
#include "model/ImportRowValues.h"

#include <gtest/gtest.h>

using namespace marlox;

namespace {

using K = InferredKind;

// The cell as CSV::parse gives it: an unquoted empty field is a null QString.
const QString kUnquotedEmpty = QString();
const QString kQuotedEmpty = QStringLiteral("");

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
        bool emptyAsNull = true;
    };
    const SQLDialect pg = SQLDialect::postgres, lite = SQLDialect::sqlite, my = SQLDialect::mysql;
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
        {my, K::bigint, QStringLiteral("+5"), QStringLiteral("+5")},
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
        ASSERT_EQ(values.size(), 1);
        EXPECT_EQ(values[0], c.expected) << toString(c.kind).toStdString() << " " << c.cell.toStdString();
    }
}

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
        const ImportRowPlan plan{{ImportField{0, QStringLiteral("id"), K::text}, ImportField{1, QStringLiteral("flag"), c.kind}},
                                 c.emptyAsNull, c.dialect};
        try {
            importRowValues(plan, {QStringLiteral("1"), c.cell}, 1001);
            ADD_FAILURE() << "accepted " << c.cell.toStdString() << " as " << toString(c.kind).toStdString();
        } catch (const DatabaseError &error) {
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
    const QStringList record = {QStringLiteral(" 7 "), QStringLiteral("skipped"), kQuotedEmpty};
    EXPECT_EQ(importRowValues(ImportRowPlan{fields, true, SQLDialect::mysql}, record, 1),
              (CellRow{QStringLiteral(""), QStringLiteral(" 7 "), std::nullopt}));
    const QStringList spaces = {QStringLiteral("   "), QString(), kUnquotedEmpty};
    EXPECT_EQ(importRowValues(ImportRowPlan{fields, true, SQLDialect::mysql}, spaces, 1),
              (CellRow{std::nullopt, QStringLiteral("   "), std::nullopt}));
    EXPECT_EQ(importRowValues(ImportRowPlan{fields, false, SQLDialect::mysql}, spaces, 1),
              (CellRow{QStringLiteral(""), QStringLiteral("   "), QStringLiteral("")}));
}
