#pragma once

#include "backup/Knowledge.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

namespace marlox {

// Which line of the file each stretch of a statement came from.
class LineMap {
public:
    void clear() { m_starts.clear(); }
    // The text from `offset` on comes from `line`.
    void mark(qsizetype offset, qint64 line);
    qint64 lineAt(qsizetype offset) const;

private:
    struct Start {
        qsizetype offset;
        qint64 line;
    };
    QList<Start> m_starts;
};

// Reads a script as the mariadb client reads its standard input in batch mode: lines as
// it splits them, its delimiter, quotes and comments as it tracks them (they are not the
// server's), and its own commands wherever it takes them: at the start of a line, as
// the whole of a statement, and as a backslash and a letter anywhere outside quotes.
// What it would send to the server and the commands it would run go to a Reader, one at
// a time and in order, so that the reader's view of the session is current when the
// client next needs it.
class MariaDBClientScript {
public:
    // A command of the client's own that changes where or how the rest runs.
    struct Command {
        enum class Kind : quint8 { use, connect, charset };
        Kind kind = Kind::use;
        QString name;        // as the file wrote it: "use", "\u", "connect", "\r"…
        QByteArray database; // use and connect: the name as the client takes it; empty for none
        QByteArray host;     // connect: the server it names; empty for the same one
    };

    class Reader {
    public:
        virtual ~Reader() = default;
        // Whether a backslash inside `quote` ('\'' or '"') escapes the character after
        // it, as the client knows it from the server's last answer.
        virtual Knowledge backslashEscapes(char quote) const = 0;
        // The client sends `statement` to the server.
        virtual void send(const QByteArray &statement, const LineMap &lines) = 0;
        virtual void command(const Command &command, qint64 line) = 0;
        // How the client reads on from here cannot be told for certain.
        virtual void unreadable(const QString &what, qint64 line) = 0;
        // Nothing more needs reading.
        virtual bool done() const = 0;
    };

    // The longest line read: the client cuts longer ones where a statement may not end.
    static constexpr qsizetype kLongestLine = qsizetype(256) << 20;

    explicit MariaDBClientScript(Reader &reader);

    // The next bytes of the file, cut anywhere.
    void push(QByteArrayView bytes);
    // The end of the file: what is left unsent the client sends now.
    void finish();

private:
    bool stopped() const { return m_quit || m_readerDone; }
    void readLine(QByteArrayView line);
    void addLine(QByteArrayView line);
    int namedCommand(QByteArrayView text);
    void run(int command, QByteArrayView text);
    void go();
    void tell(const Command &command, qint64 line);
    void giveUp(const QString &what, qint64 line);
    void append(QByteArray &pending);
    std::optional<bool> escapes(char quote);

    Reader &m_reader;
    QByteArray m_partialLine;
    qint64 m_line = 0;
    bool m_quit = false;
    bool m_readerDone = false;

    QByteArray m_delimiter = QByteArrayLiteral(";");
    QByteArray m_buffer;
    LineMap m_bufferLines;
    char m_inString = 0;
    bool m_mlComment = false;
};

} // namespace marlox
