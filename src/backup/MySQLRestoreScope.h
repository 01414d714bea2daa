#pragma once

#include "model/SQLLexer.h"

#include <QString>
#include <QStringView>

#include <optional>

namespace marlox {

// Where a MySQL/MariaDB restore file reaches past the one database the restore names:
// a switch to another database (USE, and the client's own use, \u, connect and \r) or
// the creation, change or removal of one, also inside the /*! … */ comments the server
// runs. A dump made with --databases or --all-databases holds such lines; restored on a
// connection to one database, it would overwrite another while the user confirmed the
// first. Statements that name another database's tables outright are not looked for:
// dumps never write them.
class MySQLRestoreScope {
public:
    // The first statement found that reaches another database.
    struct Reach {
        qint64 line = 0;  // counted from 1
        QString command;  // "USE", "CREATE DATABASE", "connect", "\u"…
        QString database; // as the file names it, quotes removed
    };

    explicit MySQLRestoreScope(QString database);

    // Reads the file's next line; lines must come in order, each with or without its end.
    void pushLine(QStringView line);
    const std::optional<Reach> &reach() const { return m_reach; }

    // Why a restore of this file into `database` is refused; nothing when it only deals
    // with that database. A file that cannot be read is not refused here: the client
    // then fails on it and says why.
    static std::optional<QString> refusal(const QString &path, const QString &database);
    static QString refusalText(const Reach &reach, const QString &database);

private:
    // One token that is neither white space nor a comment the server skips.
    struct Word {
        QString upper; // a bare word upper-cased; empty for anything else
        QString name;  // what it would name as a database; empty when it names none
        char16_t punct = 0;
    };
    void takeCode(QStringView code);
    void takeToken(SQLText::Kind kind, QStringView text);
    void take(const Word &word);
    void note(const QString &database);

    enum class Expect { statement, useName, databaseWord, databaseName, clientCommand };

    QString m_database;
    qint64 m_line = 0;
    std::optional<Reach> m_reach;
    Expect m_expect = Expect::statement;
    QString m_command;
    QString m_previousUpper;
    bool m_statementStart = true;
    bool m_lineStart = true;
    // What the last line left open, and whether that is a comment the server runs.
    SQLLexer::Carry m_carry;
    bool m_executableComment = false;
};

} // namespace marlox
