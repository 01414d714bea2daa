#pragma once

#include "model/SQLStatementList.h"
#include "model/SQLToken.h"
#include "model/SQLTokenList.h"
#include "model/TextRange.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>
#include <optional>

namespace marlox {

// Pure functions over SQL text: the lexer every other reader stands on, the statement
// splitter, placeholders, the safety tests, the formatter and the alias reader.
// Positions are UTF-16 units (QString indices); ranges are half-open.
class SQLText
{
public:
    SQLText() = delete;

    using Kind = SQLTokenKind;

    // How quoted strings and "#" read. `standard` serves PostgreSQL, SQLite and MongoDB
    // shell text. `mySQL` follows MySQL and MariaDB: a backslash escapes the next unit
    // inside single- and double-quoted strings (double quotes make a string, not an
    // identifier), and "#" starts a comment that runs to the end of the line.
    // `mySQLNoBackslashEscapes` is MySQL under NO_BACKSLASH_ESCAPES, where a backslash in
    // a string is an ordinary character. Callers that know their connection is MySQL pass
    // its flavour (SQLDialect::textFlavour); everyone else keeps the default.
    enum class Flavour { standard, mySQL, mySQLNoBackslashEscapes };

    using Token = SQLToken;

    using Statement = SQLStatement;

    // One placeholder: ":name" or "${name}".
    struct Parameter {
        QString name;     // as written, quotes of a quoted name included
        TextRange range;  // the whole placeholder
        friend bool operator==(const Parameter &, const Parameter &) = default;
    };

    using Replacement = std::function<QString(const QString &name)>;

    // The gapless token list: tokens cover the text exactly, none is empty.
    static SQLTokenList tokens(QStringView text, Flavour flavour = Flavour::standard);
    static const QSet<QString> &keywords();

    // Statements cut at top-level semicolons; empty ones are skipped.
    static SQLStatementList statements(const QString &text, Flavour flavour = Flavour::standard);
    static std::optional<Statement> statement(qsizetype cursor, const QString &text,
                                              Flavour flavour = Flavour::standard);

    static QList<Parameter> parameterTokens(const QString &text, Flavour flavour = Flavour::standard);
    // Distinct names in order of first use; letter case matters.
    static QStringList parameters(const QString &text, Flavour flavour = Flavour::standard);
    // Every placeholder replaced by what `replacement` returns for its name, called once
    // per occurrence in text order.
    static QString substitute(const QString &text, const Replacement &replacement,
                              Flavour flavour = Flavour::standard);

    // A DROP or TRUNCATE, or a DELETE or UPDATE without a top-level WHERE.
    static bool isUnsafe(const QString &statement, Flavour flavour = Flavour::standard);
    // Names a word that may change data or schema anywhere outside strings and comments.
    static bool mayChangeData(const QString &statement, Flavour flavour = Flavour::standard);

    static QString format(const QString &text, Flavour flavour = Flavour::standard);

    // Alias (and each table's own last name part) to the full table name.
    static QHash<QString, QString> aliases(const QString &statement, Flavour flavour = Flavour::standard);

    // A word as the keyword test sees it: upper-cased with full Unicode case mapping.
    static QString upperCased(QStringView word);

private:
    static QList<Parameter> parameterTokens(QStringView text, const SQLTokenList &tokens);
    static bool prevWordIsBetweenOperand(const QList<Token> &tokens, qsizetype index, QStringView text);
};

// The text a token covers.
inline QStringView tokenText(QStringView text, const SQLText::Token &token)
{
    return text.sliced(token.range.lowerBound, token.range.length());
}

} // namespace marlox
