/*
 * Splits the text by the given flavour and lets exactly one statement through; with three, say,
 * the error names the count, and nothing has been run yet.
 */
#include "drivers/ExplainInput.h"

#include "model/DatabaseError.h"

namespace marlox {

SQLText::Statement explainedStatement(const QString &text, SQLText::Flavour flavour)
{
    const SQLStatementList statements = SQLText::statements(text, flavour);
    if (statements.isEmpty())
        throw DatabaseError(QStringLiteral("There is no statement to explain."));
    if (statements.size() > 1)
        throw DatabaseError(
            QStringLiteral("Explain takes one statement at a time; the text holds %1.").arg(statements.size()));
    return statements.first();
}

} // namespace marlox
