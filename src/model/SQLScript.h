#pragma once

#include "model/SQLText.h"

#include <optional>
#include <utility>

namespace marlox {

// A script with its statements, split once by the first layer that needs them and handed
// down with the text, so that no layer below splits the same text again.
struct SQLScript {
    QString text;
    std::optional<SQLText::Flavour> splitAs; // nothing while the text is not split
    SQLStatementList statements;

    static SQLScript split(QString text, SQLText::Flavour flavour)
    {
        SQLStatementList statements = SQLText::statements(text, flavour);
        return {std::move(text), flavour, std::move(statements)};
    }
    static SQLScript unsplit(QString text) { return {std::move(text), std::nullopt, {}}; }

    // The statements as `flavour` reads them: the split handed down when it was made that
    // way, a new one otherwise.
    SQLStatementList statementsAs(SQLText::Flavour flavour) const
    {
        return splitAs == flavour ? statements : SQLText::statements(text, flavour);
    }
};

} // namespace marlox
