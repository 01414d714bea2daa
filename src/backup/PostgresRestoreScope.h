#pragma once

#include "backup/PsqlScript.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <optional>

namespace marlox {

// Where a PostgreSQL restore reaches past the one database the restore names: a
// statement that creates, changes (renames among it) or drops another database, as a
// dump made with --create holds, or one whose database psql names from a variable. The
// statements are read as psql sends them, outside strings, quoted names, bodies,
// comments and COPY data, under either standard_conforming_strings the server may start
// with; an archive is read as the script pg_restore makes of it, which is what it runs.
// SQL that functions build while they run is not read.
class PostgresRestoreScope {
public:
    struct Finding {
        qint64 line = 0;      // counted from 1
        QString command;      // "DROP DATABASE"…
        QByteArray database;  // the other database, as the server takes its name
        QString unreadable;   // otherwise: why the database cannot be told
        QString entry;        // in an archive: "entry 214 of the archive (TABLE t)", when known
    };

    // `archive`: the text is the script pg_restore makes of an archive, whose entries it
    // names in comments.
    PostgresRestoreScope(const QString &database, bool archive);

    // The next bytes of the file, cut anywhere.
    void push(QByteArrayView bytes);
    // The end of the file.
    void finish();
    const std::optional<Finding> &finding() const { return m_finding; }

    // Copies a plain SQL file at `path` into `copy` (a new file only its owner can read)
    // while reading it; the restore then runs that copy. Why the restore is refused, or
    // nothing; `stop`, when set, ends the reading with a refusal.
    static std::optional<QString> copyAndCheck(const QString &path, const QString &copy, const QString &database,
                                               const std::atomic<bool> *stop = nullptr);
    // Reads the script `pgRestore` makes of the archive at `archive`, with the options
    // the restore runs it with. Why the restore is refused, or nothing.
    static std::optional<QString> checkArchive(const QString &pgRestore, const QString &archive,
                                               const QString &database, const std::atomic<bool> *stop = nullptr);
    static QString refusalText(const Finding &finding, const QString &database, bool archive);

private:
    void readLine(QByteArrayView line);
    void followEntry(QByteArrayView line);
    void check(const PsqlScript::Statement &statement);

    QByteArray m_database;
    bool m_archive;
    LineCutter m_lines;
    qint64 m_line = 0;
    PsqlScript m_standardStrings{true};
    PsqlScript m_escapingStrings{false};
    QString m_entry;
    std::optional<Finding> m_finding;
};

} // namespace marlox
