// A text written into a column, as every writer hands it to its column's type (a CSV
// cell, a value typed into the grid, a copied value): whatever the text, the column
// answers a value or why it refuses it, never both, and the value goes into a statement.
// A binary column reads either notation of bytes as those bytes; a MySQL number column
// takes a number without the spaces around it.
#include "FuzzInput.h"
#include "model/BinaryText.h"
#include "model/TargetColumn.h"

#include <iterator>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace marlox;
    using Given = TargetColumn::Given;
    if (size < 2)
        return 0;
    static const struct {
        SQLDialect::Kind dialect;
        const char *type;
    } columns[] = {
        {SQLDialect::postgres, "boolean"},   {SQLDialect::postgres, "bit(8)"},     {SQLDialect::postgres, "bit varying"},
        {SQLDialect::postgres, "bytea"},     {SQLDialect::postgres, "integer"},    {SQLDialect::mysql, "tinyint(1) unsigned"},
        {SQLDialect::mysql, "bit(16)"},      {SQLDialect::mysql, "int(11)"},       {SQLDialect::mysql, "decimal(5,2)"},
        {SQLDialect::mysql, "blob"},         {SQLDialect::mysql, "varchar(10)"},   {SQLDialect::sqlite, "INTEGER"},
        {SQLDialect::sqlite, ""},            {SQLDialect::sqlite, "ANY"},          {SQLDialect::sqlite, "BLOB"},
        {SQLDialect::sqlite, "BOOLEAN"},
    };
    static const Given givens[] = {Given::written, Given::writtenOverInteger, Given::writtenOverReal, Given::engineText,
                                   Given::boolean, Given::bitString, Given::bitNumber};
    const auto &column = columns[data[0] % std::size(columns)];
    const Given given = givens[data[1] % std::size(givens)];
    const QString text = fuzz::text(data + 2, size - 2);
    const SQLDialect dialect(column.dialect);
    const TargetColumn target(dialect, QString::fromLatin1(column.type));

    const TargetColumn::Taken taken = target.take(text, given);
    FUZZ_CHECK(taken.value.has_value() == taken.refusal.isEmpty());
    if (!target.converts(given))
        FUZZ_CHECK(taken.value == text);
    if (taken.value) {
        QString statement;
        TargetColumn::appendLiteral(statement, dialect, target.literal(given), *taken.value);
        FUZZ_CHECK(!statement.isEmpty());
    }
    const bool written = given == Given::written || given == Given::writtenOverInteger || given == Given::writtenOverReal;
    if (target.isBinary() && written) {
        if (const std::optional<QStringView> digits = BinaryText::hexDigitsOfGridNotation(text))
            FUZZ_CHECK(taken.value == QStringLiteral("\\x") + digits->toString().toLower());
        else
            FUZZ_CHECK(taken.value == text);
    }
    return 0;
}
