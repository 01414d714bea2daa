/*
 * Recognises a statement that controls a transaction and reads its kind, its chaining and its
 * savepoint name. Some controls are told by the first word alone; otherwise the first keyword
 * token decides. Only once a word has matched are the remaining tokens collected, and the endings
 * share one reader for what may follow them.
 */
#include "model/TransactionControl.h"

#include "model/SQLLexer.h"

namespace marlox {

namespace {

using Kind = TransactionControl::Kind;

// The significant words after the one that names the control, upper-cased, with the
// text of each as written (a savepoint's name keeps its own).
struct Words {
    QStringList upper;
    // Views own no characters, so they are valid only while the text they point into lives. Both
    // lists are filled together and share their indices.
    QList<QStringView> written;

    // False past the last word, so callers can probe optional words without checking the length
    // first; `word` must be in upper case.
    bool at(qsizetype i, const char *word) const { return i < upper.size() && upper[i] == QLatin1String(word); }
};

QString savepointName(QStringView written)
{
    if (written.size() >= 2 && (written.front() == u'"' || written.front() == u'`')) {
        const QChar quote = written.front();
        // Inside the quotes a doubled quote stands for one, so "a""b" gives a"b, its case kept; an
        // unquoted name is lowered instead, so Sp1 and SP1 give the same name.
        return written.sliced(1, written.size() - 2).toString().replace(QString(2, quote), QString(quote));
    }
    return written.toString().toLower();
}

// "[WORK | TRANSACTION] TO [SAVEPOINT] name" or "[WORK | TRANSACTION] [AND [NO] CHAIN]"
// after COMMIT, END, ROLLBACK or ABORT.
TransactionControl ending(Kind kind, const Words &rest)
{
    qsizetype i = 0;
    if (rest.at(i, "WORK") || rest.at(i, "TRANSACTION"))
        ++i;
    if (kind == Kind::rollback && rest.at(i, "TO")) {
        ++i;
        if (rest.at(i, "SAVEPOINT"))
            ++i;
        // A name that is left out gives an empty string, not a failure.
        return {Kind::rollbackToSavepoint, false, i < rest.written.size() ? savepointName(rest.written[i]) : QString()};
    }
    // In AND NO CHAIN the word after AND is NO, so the chain flag stays false.
    return {kind, rest.at(i, "AND") && rest.at(i + 1, "CHAIN"), {}};
}

} // namespace

std::optional<TransactionControl> readTransactionControl(const QString &statement, SQLText::Flavour flavour)
{
    // Read lazily: nearly every statement shows by its first word that it is none.
    SignificantTokenReader tokens(statement, flavour);
    const std::optional<SQLText::Token> first = tokens.at(0);
    if (!first)
        return std::nullopt;
    const auto wordsAfter = [&](qsizetype index) {
        Words words;
        for (qsizetype i = index + 1; const std::optional<SQLText::Token> token = tokens.at(i); ++i) {
            words.written.append(tokenText(statement, *token));
            words.upper.append(SQLText::upperCased(words.written.last()));
        }
        return words;
    };
    const QString firstWord = SQLText::upperCased(tokenText(statement, *first));
    if (firstWord == QLatin1String("START"))
        return TransactionControl{Kind::begin, false, {}};
    if (firstWord == QLatin1String("SAVEPOINT") || firstWord == QLatin1String("RELEASE")) {
        const Words rest = wordsAfter(0);
        // SAVEPOINT after RELEASE is optional: the name is word 1 in RELEASE SAVEPOINT a, word 0
        // in RELEASE a.
        const qsizetype name = firstWord == QLatin1String("RELEASE") && rest.at(0, "SAVEPOINT") ? 1 : 0;
        return TransactionControl{firstWord == QLatin1String("SAVEPOINT") ? Kind::savepoint : Kind::release, false,
                                  name < rest.written.size() ? savepointName(rest.written[name]) : QString()};
    }
    if (firstWord == QLatin1String("PREPARE") && wordsAfter(0).at(0, "TRANSACTION"))
        return TransactionControl{Kind::prepare, false, {}};
    if (firstWord == QLatin1String("ABORT"))
        return ending(Kind::rollback, wordsAfter(0));

    qsizetype keyword = 0;
    std::optional<SQLText::Token> token = first;
    // Tokens of other kinds before the first keyword are passed over, and `keyword` keeps its
    // index so that the words after it are read from the right place.
    while (token && token->kind != SQLText::Kind::keyword)
        token = tokens.at(++keyword);
    if (!token)
        return std::nullopt;
    const QString word = SQLText::upperCased(tokenText(statement, *token));
    if (word == QLatin1String("BEGIN"))
        return TransactionControl{Kind::begin, false, {}};
    if (word == QLatin1String("COMMIT") || word == QLatin1String("END"))
        return ending(Kind::commit, wordsAfter(keyword));
    if (word == QLatin1String("ROLLBACK"))
        return ending(Kind::rollback, wordsAfter(keyword));
    return std::nullopt;
}

} // namespace marlox
