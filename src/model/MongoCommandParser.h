#pragma once

#include "model/MongoCommand.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <exception>

namespace marlox {

class ShellCharacters;

// Reads MongoDB shell text: splits scripts into commands, parses one command into a
// MongoCommand and rewrites the shell's relaxed object syntax (unquoted keys, single
// quotes, trailing commas, regular expressions, ObjectId(...) and the other value
// constructors) as relaxed Extended JSON. Pure text work, no state.
class MongoCommandParser {
public:
    class ParseError : public std::exception {
    public:
        explicit ParseError(QString message) : message(std::move(message)), m_what(this->message.toUtf8()) {}
        QString message;
        QString localizedDescription() const { return message; }
        const char *what() const noexcept override { return m_what.constData(); }

    private:
        QByteArray m_what;
    };

    // The commands of a script, cut at ";" outside strings and brackets, trimmed, none empty.
    static QStringList splitCommands(const QString &script);
    // Throws ParseError.
    static MongoCommand parse(const QString &command);
    // Never fails: what it cannot read passes through for the JSON reader to reject.
    static QString normalizeJSON(const QString &text);
    // The top-level comma-separated pieces of an argument list, trimmed, none empty.
    static QStringList splitArgs(const QString &list);
    // Trimmed, and without one pair of enclosing quotes of the same kind.
    static QString unquote(const QString &text);
    // A name as written in a command: like unquote, and a quoted name's backslash
    // escapes are read, so that a JSON string such as "a\"b" names a"b.
    static QString unquoteName(const QString &text);

private:
    // The position of the bracket closing the opener at `from`; throws ParseError.
    static qsizetype matching(const ShellCharacters &chars, qsizetype from);
    static MongoCommand::Method resolveMethod(const QString &name, const QStringList &args);
};

} // namespace marlox
