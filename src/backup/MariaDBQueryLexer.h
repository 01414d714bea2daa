#pragma once

#include "backup/MariaDBServerReading.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace marlox {

// Reads the text the client sends in one go as the server reads it: its comments
// (those the server runs, /*! … */ and /*M! … */, read as code when the server's
// version runs them), its strings and quoted names under the session's sql_mode, and
// the semicolons where one statement may end and the next begin.
class MariaDBQueryLexer {
public:
    enum class Kind : quint8 {
        word,         // a keyword, a bare name or a number, as written
        name,         // `…`, or "…" under ANSI_QUOTES: its text unquoted
        string,       // '…', or "…" without ANSI_QUOTES: its text unescaped
        nameOrString, // "…" while it is not known whether ANSI_QUOTES holds
        punct,        // any other character
        end,          // the end of the text
        broken,       // an unclosed string or comment: the server refuses the statement
        unreadable,   // how the server reads on cannot be told; `text` says why
    };
    // A token is a view of the text it was read from, which must outlive it.
    struct Token {
        Kind kind = Kind::end;
        qsizetype offset = 0; // where it starts in the text
        QByteArrayView raw;   // a word or punct as written; between the quotes of a quoted one
        char quote = 0;       // the quote of a name or string; 'x' or 'b' for X'…' or B'…', whose digits spell it
        bool escapes = false; // a string read with backslash escapes

        // The word as written, or the name or string unquoted and unescaped.
        QByteArray text() const;
        bool is(const char *word) const;
        bool isPunct(char c) const { return kind == Kind::punct && raw.size() == 1 && raw[0] == c; }
        bool isNameLike() const
        {
            return kind == Kind::word || kind == Kind::name || kind == Kind::string || kind == Kind::nameOrString;
        }
        bool isLiteral() const { return kind == Kind::string || kind == Kind::nameOrString; }
    };

    MariaDBQueryLexer(QByteArrayView text, const MariaDBServer &server);

    // The next token, read under `mode` and with text other than ASCII readable only
    // in a character set known to keep it apart from quotes and backslashes.
    Token next(const SqlModeReading &mode, Knowledge asciiSafeCharacterSet);
    // The ';' just read ended the statement: for certain, or only perhaps (inside a
    // routine's body it does not, and a comment the server runs stays open across it).
    void endStatement(bool certainly);
    // Why the last Kind::unreadable token cannot be read.
    const QString &unreadableReason() const { return m_unreadable; }

private:
    enum class InComment : quint8 { none, running, perhaps };

    Token quoted(char quote, Kind kind, Knowledge backslashEscapes, Knowledge asciiSafe);
    bool skipComment(int nesting);
    Token unreadable(const QString &why);

    QByteArrayView m_text;
    const MariaDBServer &m_server;
    qsizetype m_pos = 0;
    InComment m_inComment = InComment::none;
    QString m_unreadable;
};

} // namespace marlox
