#include "model/TransactionControl.h"

#include "model/SQLLexer.h"

namespace marlox {

namespace {

using Kind = TransactionControl::Kind;

// The significant words after the one that names the control, upper-cased, with the
// text of each as written (a savepoint's name keeps its own).
struct Words {
    QStringList upper;
    QList<QStringView> written;

    bool at(qsizetype i, const char *word) const { return i < upper.size() && upper[i] == QLatin1String(word); }
};

QString savepointName(QStringView written)
{
    if (written.size() >= 2 && (written.front() == u'"' || written.front() == u'`')) {
        const QChar quote = written.front();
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
        return {Kind::rollbackToSavepoint, false, i < rest.written.size() ? savepointName(rest.written[i]) : QString()};
    }
    return {kind, rest.at(i, "AND") && rest.at(i + 1, "CHAIN"), {}};
}

} // namespace

std::optional<TransactionControl> readTransactionControl(const QString &statement, SQLText::Flavour flavour)
{
    const SQLTokenList tokens = SQLText::tokens(statement, flavour);
    const auto first = std::find_if(tokens.cbegin(), tokens.cend(), isSignificant);
    if (first == tokens.cend())
        return std::nullopt;
    const auto wordsAfter = [&](SQLTokenList::const_iterator from) {
        Words words;
        for (auto it = std::next(from); it != tokens.cend(); ++it) {
            if (!isSignificant(*it))
                continue;
            words.written.append(tokenText(statement, *it));
            words.upper.append(SQLText::upperCased(words.written.last()));
        }
        return words;
    };
    const QString firstWord = SQLText::upperCased(tokenText(statement, *first));
    if (firstWord == QLatin1String("START"))
        return TransactionControl{Kind::begin, false, {}};
    if (firstWord == QLatin1String("SAVEPOINT") || firstWord == QLatin1String("RELEASE")) {
        const Words rest = wordsAfter(first);
        const qsizetype name = firstWord == QLatin1String("RELEASE") && rest.at(0, "SAVEPOINT") ? 1 : 0;
        return TransactionControl{firstWord == QLatin1String("SAVEPOINT") ? Kind::savepoint : Kind::release, false,
                                  name < rest.written.size() ? savepointName(rest.written[name]) : QString()};
    }
    if (firstWord == QLatin1String("PREPARE") && wordsAfter(first).at(0, "TRANSACTION"))
        return TransactionControl{Kind::prepare, false, {}};
    if (firstWord == QLatin1String("ABORT"))
        return ending(Kind::rollback, wordsAfter(first));

    const auto keyword = std::find_if(first, tokens.cend(), [](const SQLText::Token &token) {
        return token.kind == SQLText::Kind::keyword;
    });
    if (keyword == tokens.cend())
        return std::nullopt;
    const QString word = SQLText::upperCased(tokenText(statement, *keyword));
    if (word == QLatin1String("BEGIN"))
        return TransactionControl{Kind::begin, false, {}};
    if (word == QLatin1String("COMMIT") || word == QLatin1String("END"))
        return ending(Kind::commit, wordsAfter(keyword));
    if (word == QLatin1String("ROLLBACK"))
        return ending(Kind::rollback, wordsAfter(keyword));
    return std::nullopt;
}

} // namespace marlox
