/*
 * Decides whether a restore client can refuse a file's own commands by searching its help text for
 * the feature the restore relies on. check() takes the question from probeArguments(), runs the
 * program with it and hands the output to refusal(). An empty optional means "nothing to ask" from
 * the first and "no objection" from the other two.
 */
#include "backup/RestoreClient.h"

#include "platform/ProcessRunner.h"

#include <QRegularExpression>

namespace marlox::RestoreClient {

std::optional<QStringList> probeArguments(DatabaseKind kind, bool plainSQL)
{
    if (kind == DatabaseKind::postgres && plainSQL)
        return QStringList{QStringLiteral("--help=commands")};
    if (kind == DatabaseKind::mysql)
        return QStringList{QStringLiteral("--no-defaults"), QStringLiteral("--help")};
    return std::nullopt;
}

std::optional<QString> refusal(DatabaseKind kind, const QString &program, const QString &answer)
{
    // Each must be listed as a command or an option of its own, not merely mentioned.
    static const QRegularExpression restrictCommand(QStringLiteral(R"(^\s*\\restrict\b)"),
                                                    QRegularExpression::MultilineOption);
    // MultilineOption lets ^ match at every line start: "  --sandbox" on a line of its own counts,
    // "see --sandbox" does not.
    static const QRegularExpression sandboxOption(QStringLiteral(R"(^\s*--sandbox\b)"),
                                                  QRegularExpression::MultilineOption);
    switch (kind) {
    case DatabaseKind::postgres:
        // An empty answer lacks the command too, so it is refused.
        if (answer.contains(restrictCommand))
            return std::nullopt;
        return QStringLiteral("A plain-SQL PostgreSQL restore needs a psql that knows \\restrict (13.22, 14.19, "
                              "15.14, 16.10, 17.6 or later); ")
            + program + QStringLiteral(" does not.");
    case DatabaseKind::mysql:
        if (answer.contains(sandboxOption))
            return std::nullopt;
        return QStringLiteral("A MySQL/MariaDB restore needs MariaDB's client (--sandbox); ") + program
            + QStringLiteral(" does not have it.");
    case DatabaseKind::sqlite:
    case DatabaseKind::mongo:
        break;
    }
    return std::nullopt;
}

// `program` is taken by value because the coroutine still needs it after co_await.
QCoro::Task<std::optional<QString>> check(DatabaseKind kind, bool plainSQL, QString program)
{
    const std::optional<QStringList> arguments = probeArguments(kind, plainSQL);
    if (!arguments)
        co_return std::nullopt;
    const ProcessResult answer = co_await runProcess(program, *arguments);
    co_return refusal(kind, program, answer.out);
}

} // namespace marlox::RestoreClient
