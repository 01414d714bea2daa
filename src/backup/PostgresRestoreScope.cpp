/*
 * Reads a PostgreSQL restore before it runs and looks for a CREATE, ALTER or DROP DATABASE whose
 * target is another database than the one given, or cannot be told. Bytes given to push are cut
 * into lines, and each line passes through two PsqlScript readers, one for each starting value of
 * standard_conforming_strings; the statements either one completes go to check, which keeps the
 * first finding. copyAndCheck feeds in a plain file as it is copied, checkArchive the output of
 * pg_restore, and refusalText words the result. finish has to follow the last push, because a last
 * line or statement left open is checked there.
 */
#include "backup/PostgresRestoreScope.h"

#include "backup/PrivateCopy.h"
#include "backup/ToolCommand.h"

#include <QProcess>
#include <QRegularExpression>

#include <unistd.h>

namespace marlox {

namespace {

using Kind = PsqlScript::Token::Kind;

// The longest name the server keeps; it cuts a longer one there, at a character's start.
constexpr qsizetype kLongestName = 63;
// What is kept of pg_restore's error output for the refusal.
constexpr qsizetype kErrorsKept = 4096;

QByteArray keptName(QByteArray name)
{
    // The limit counts bytes, and a byte of the form 10xxxxxx continues a UTF-8 character, so the
    // cut moves back to where that character starts. With 62 ASCII letters followed by a two-byte
    // letter, 64 bytes in all, the cut goes from 63 to 62 and the last letter is dropped whole.
    if (name.size() <= kLongestName)
        return name;
    qsizetype cut = kLongestName;
    while (cut > 0 && (uchar(name[cut]) & 0xC0) == 0x80)
        --cut;
    name.truncate(cut);
    return name;
}

// A database's name as the server takes it: an unquoted one in lower case.
QByteArray databaseName(const PsqlScript::Token &token)
{
    return keptName(token.kind == Kind::word ? token.text.toLower() : token.text);
}

QString quoted(const QString &text)
{
    return QStringLiteral("\u201c") + text + QStringLiteral("\u201d");
}

} // namespace

PostgresRestoreScope::PostgresRestoreScope(const QString &database, bool archive)
    : m_database(database.toUtf8()), m_archive(archive)
{
}

void PostgresRestoreScope::push(QByteArrayView bytes)
{
    m_lines.push(bytes, [this](QByteArrayView line) { readLine(line); });
}

void PostgresRestoreScope::finish()
{
    // The cutter goes first: a last line without a line end may still add to a statement or
    // complete one before the two readers close theirs.
    m_lines.finish([this](QByteArrayView line) { readLine(line); });
    QList<PsqlScript::Statement> ended;
    m_standardStrings.finish(&ended);
    m_escapingStrings.finish(&ended);
    for (const PsqlScript::Statement &statement : std::as_const(ended))
        check(statement);
}

void PostgresRestoreScope::readLine(QByteArrayView line)
{
    if (m_finding)
        return;
    ++m_line;
    QList<PsqlScript::Statement> ended;
    // Both readers must see every line, since each carries its own state onward. That is why the
    // second call stands first in its condition, where a false top cannot skip it. A comment
    // counts as pg_restore's own only when both readers are outside strings and data; otherwise a
    // stored text could pose as an entry's heading.
    const bool top = m_standardStrings.readLine(line, m_line, &ended) == PsqlScript::At::top;
    if (m_escapingStrings.readLine(line, m_line, &ended) == PsqlScript::At::top && top && m_archive)
        followEntry(line);
    for (const PsqlScript::Statement &statement : std::as_const(ended))
        check(statement);
}

// pg_restore starts the text of each entry of an archive with comments that name it.
void PostgresRestoreScope::followEntry(QByteArrayView line)
{
    static const QRegularExpression number(QStringLiteral(R"(^-- TOC entry (\d+) )"));
    static const QRegularExpression name(QStringLiteral(R"(^-- (?:Data for )?Name: (.*); Type: ([^;]*); Schema: )"));
    if (!line.startsWith("-- "))
        return;
    const QString text = QString::fromUtf8(line);
    // The TOC line starts the description afresh and the Name line completes it: "entry 214 of the
    // archive" becomes "entry 214 of the archive (TABLE t)". Once it ends in a parenthesis,
    // further Name lines leave it alone.
    if (const QRegularExpressionMatch match = number.match(text); match.hasMatch()) {
        m_entry = QStringLiteral("entry %1 of the archive").arg(match.captured(1));
    } else if (const QRegularExpressionMatch match = name.match(text); match.hasMatch() && !m_entry.isEmpty()
               && !m_entry.endsWith(u')')) {
        m_entry += QStringLiteral(" (%1 %2)").arg(match.captured(2), match.captured(1));
    }
}

void PostgresRestoreScope::check(const PsqlScript::Statement &statement)
{
    if (m_finding || statement.size() < 3)
        return;
    const PsqlScript::Token &verb = statement[0];
    if (!(verb.is("CREATE") || verb.is("ALTER") || verb.is("DROP")) || !statement[1].is("DATABASE"))
        return;
    // In DROP DATABASE IF EXISTS app the name is token 4 of 5, so the index moves from 2 to 4. The
    // size test keeps it inside the statement when nothing follows EXISTS.
    qsizetype at = 2;
    if (verb.is("DROP") && at + 2 < statement.size() && statement[at].is("IF") && statement[at + 1].is("EXISTS"))
        at += 2;
    const PsqlScript::Token &name = statement[at];
    Finding finding{verb.line, QString::fromLatin1(verb.text.toUpper()) + QStringLiteral(" DATABASE"), {}, {}, m_entry};
    switch (name.kind) {
    case Kind::word:
    case Kind::name:
        finding.database = databaseName(name);
        if (finding.database == m_database)
            return;
        break;
    // The value is known to psql when it runs, not here, so the statement is refused even if the
    // variable might hold the permitted name.
    case Kind::variable:
        finding.unreadable = QStringLiteral("names the database with the psql variable %1").arg(QString::fromUtf8(name.text));
        break;
    case Kind::unicode:
        finding.unreadable = QStringLiteral("names the database with Unicode escapes (U&\"\u2026\")");
        break;
    case Kind::string:
    case Kind::punct:
        return; // the server refuses it
    }
    m_finding = finding;
}

std::optional<QString> PostgresRestoreScope::copyAndCheck(const QString &path, const QString &copyPath,
                                                          const QString &database, const std::atomic<bool> *stop)
{
    PostgresRestoreScope scope(database, false);
    // A reading cut short by a finding also comes back without a failure, so the finding has to be
    // asked for separately.
    if (std::optional<QString> failure = copyReading(scope, path, copyPath, stop))
        return failure;
    if (const std::optional<Finding> &finding = scope.finding())
        return refusalText(*finding, database, false);
    return std::nullopt;
}

std::optional<QString> PostgresRestoreScope::checkArchive(const QString &pgRestore, const QString &archive,
                                                          const QString &database, const std::atomic<bool> *stop)
{
    QProcess tool;
    tool.setProgram(pgRestore);
    tool.setArguments(ToolCommands::postgresArchiveScript(archive));
    // With an empty input and a session of its own, which has no controlling terminal, the tool
    // cannot sit waiting for someone to type.
    tool.setStandardInputFile(QProcess::nullDevice());
    tool.setChildProcessModifier([] { ::setsid(); });
    tool.start();
    if (!tool.waitForStarted(-1))
        return QStringLiteral("Not restored: %1 could not start (%2).").arg(pgRestore, tool.errorString());
    PostgresRestoreScope scope(database, true);
    QByteArray errors;
    const auto readOutput = [&] {
        scope.push(tool.readAllStandardOutput());
        // The end of the error output is kept, not its start, so the last messages before a
        // failure reach the user.
        errors = (errors + tool.readAllStandardError()).right(kErrorsKept);
    };
    while (tool.state() != QProcess::NotRunning && !scope.finding()) {
        if (stop && stop->load()) {
            tool.kill();
            tool.waitForFinished(-1);
            return stoppedWhileChecked();
        }
        // The wait is short so that a stop request is noticed within about a tenth of a second
        // even while the tool writes nothing.
        tool.waitForReadyRead(100);
        readOutput();
    }
    // This comes before the exit status is looked at, because the kill would otherwise be reported
    // as a failure to read the archive.
    if (scope.finding()) {
        tool.kill();
        tool.waitForFinished(-1);
        return refusalText(*scope.finding(), database, true);
    }
    // The process may have ended with output still in its pipes, so one more read is needed before
    // the text counts as complete.
    tool.waitForFinished(-1);
    readOutput();
    if (tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0)
        return QStringLiteral("Not restored: %1 could not read the archive:\n%2[exit %3]")
            .arg(pgRestore, QString::fromUtf8(errors), QString::number(tool.exitCode()));
    scope.finish();
    if (const std::optional<Finding> &finding = scope.finding())
        return refusalText(*finding, database, true);
    return std::nullopt;
}

QString PostgresRestoreScope::refusalText(const Finding &finding, const QString &database, bool archive)
{
    const QString where = !finding.entry.isEmpty() ? finding.entry
        : archive ? QStringLiteral("line %1 of the script pg_restore makes of the archive").arg(finding.line)
                  : QStringLiteral("line %1 of the file").arg(finding.line);
    if (!finding.unreadable.isEmpty())
        return QStringLiteral("Not restored: %1 %2 (%3), so the restore cannot tell before it runs which database it "
                              "changes.")
            .arg(where, finding.unreadable, finding.command);
    // check puts the upper-case verb at the start of the command, so what is left for the last
    // case is ALTER.
    const QString verb = finding.command.startsWith(u"CREATE") ? QStringLiteral("creates")
        : finding.command.startsWith(u"DROP")                  ? QStringLiteral("drops")
                                                                : QStringLiteral("changes");
    const QString scope = database.isEmpty()
        ? QStringLiteral("but this connection names no database to restore into.")
        : QStringLiteral("but this restore may change only %1.").arg(quoted(database));
    // All the values go in with one arg call, so a database name that itself contains "%1" is not
    // filled in again.
    return QStringLiteral("Not restored: %1 %2 the database %3 (%4), %5")
        .arg(where, verb, quoted(QString::fromUtf8(finding.database)), finding.command, scope);
}

} // namespace marlox
