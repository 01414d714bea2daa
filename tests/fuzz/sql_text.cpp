// The SQL text tools over any text in each flavour: lexer, splitter, parameters,
// substitution, formatter, aliases and the unsafe-statement test. Besides crashes and
// hangs, the lexer's promise is checked: its tokens cover the text exactly.
#include "FuzzInput.h"
#include "model/SQLText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace marlox;
    if (size == 0)
        return 0;
    const auto flavour = SQLText::Flavour(data[0] % 3);
    const QString text = fuzz::text(data + 1, size - 1);

    qsizetype covered = 0;
    for (const SQLText::Token &token : SQLText::tokens(text, flavour)) {
        FUZZ_CHECK(token.range.lowerBound == covered && token.range.upperBound > covered);
        covered = token.range.upperBound;
    }
    FUZZ_CHECK(covered == text.size());

    for (const SQLText::Statement &statement : SQLText::statements(text, flavour)) {
        FUZZ_CHECK(statement.range.lowerBound >= 0 && statement.range.upperBound <= text.size());
        SQLText::isUnsafe(statement.sql(text), flavour);
        SQLText::mayChangeData(statement.sql(text), flavour);
        SQLText::aliases(statement.sql(text), flavour);
    }
    SQLText::statement(text.size() / 2, text, flavour);
    SQLText::parameters(text, flavour);
    SQLText::substitute(text, [](const QString &name) { return name + name; }, flavour);
    SQLText::format(text, flavour);
    return 0;
}
