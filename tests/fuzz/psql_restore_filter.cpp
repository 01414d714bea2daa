// A plain SQL file the user picked for a restore, on its way to psql, and the check of
// which databases it reaches, both reading it as psql does. Besides crashes, their
// promises are checked: the file cut anywhere reads as it does whole; the filter only
// drops whole \restrict and \unrestrict lines, and drops every one where nothing could
// hide it in quotes, comments or COPY data; what the check finds names a line of the
// file and another database than the restore's.
#include "FuzzInput.h"
#include "backup/PostgresRestoreScope.h"
#include "backup/PsqlRestoreFilter.h"

namespace {

// A meta-command's name ends at white space, a line end included.
bool isRestrictLine(QByteArrayView line)
{
    const QByteArrayView space(" \t\n\r\f\v");
    while (!line.isEmpty() && space.contains(line.front()))
        line = line.sliced(1);
    for (QByteArrayView command : {QByteArrayView("\\restrict"), QByteArrayView("\\unrestrict")}) {
        if (line.startsWith(command) && (line.size() == command.size() || space.contains(line[command.size()])))
            return true;
    }
    return false;
}

QList<QByteArrayView> lines(QByteArrayView text)
{
    QList<QByteArrayView> out;
    while (!text.isEmpty()) {
        const qsizetype end = text.indexOf('\n');
        const qsizetype length = end < 0 ? text.size() : end + 1;
        out.append(text.first(length));
        text = text.sliced(length);
    }
    return out;
}

bool same(const std::optional<marlox::PostgresRestoreScope::Finding> &a,
          const std::optional<marlox::PostgresRestoreScope::Finding> &b)
{
    if (!a || !b)
        return !a && !b;
    return a->line == b->line && a->command == b->command && a->database == b->database
        && a->unreadable == b->unreadable;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace marlox;
    if (size < 1)
        return 0;
    const QByteArrayView file(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    const qsizetype cut = file.isEmpty() ? 0 : qsizetype(data[0]) % (file.size() + 1);

    PsqlRestoreFilter whole(QByteArrayLiteral("key"));
    const QByteArray filtered = whole.push(file) + whole.finish();
    PsqlRestoreFilter pieces(QByteArrayLiteral("key"));
    QByteArray pieced = pieces.push(file.first(cut));
    pieced += pieces.push(file.sliced(cut));
    pieced += pieces.finish();
    FUZZ_CHECK(pieced == filtered);

    // The file's lines in order, less some restrict lines.
    const QList<QByteArrayView> in = lines(file);
    const QList<QByteArrayView> out = lines(filtered);
    qsizetype o = 0;
    for (const QByteArrayView line : in) {
        if (o < out.size() && out[o] == line)
            ++o;
        else
            FUZZ_CHECK(isRestrictLine(line));
    }
    FUZZ_CHECK(o == out.size());
    // Where nothing can hide a line, none stays.
    const bool plain = !file.contains('\'') && !file.contains('"') && !file.contains('$') && !file.contains("/*")
        && !file.contains("--") && !file.toByteArray().toLower().contains("copy");
    if (plain) {
        for (const QByteArrayView line : out)
            FUZZ_CHECK(!isRestrictLine(line));
    }

    PostgresRestoreScope scope(QStringLiteral("shop"), false);
    scope.push(file);
    scope.finish();
    PostgresRestoreScope cutScope(QStringLiteral("shop"), false);
    cutScope.push(file.first(cut));
    cutScope.push(file.sliced(cut));
    cutScope.finish();
    FUZZ_CHECK(same(scope.finding(), cutScope.finding()));
    if (const std::optional<PostgresRestoreScope::Finding> &finding = scope.finding()) {
        FUZZ_CHECK(finding->line >= 1 && finding->line <= file.count('\n') + 1);
        if (finding->unreadable.isEmpty())
            FUZZ_CHECK(finding->database != "shop");
        FUZZ_CHECK(!PostgresRestoreScope::refusalText(*finding, QStringLiteral("shop"), false).isEmpty());
    }
    return 0;
}
