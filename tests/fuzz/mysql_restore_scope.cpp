// A MySQL/MariaDB restore file, read as the mariadb client and then the server would
// read it, before the restore runs it. Besides crashes, the reading's promises are
// checked: the file cut anywhere reads as it does whole, and what is found names a line
// of the file and, for a reach, another database than the restore's.
#include "FuzzInput.h"
#include "backup/MySQLRestoreScope.h"

namespace {

bool same(const std::optional<marlox::MySQLRestoreScope::Finding> &a,
          const std::optional<marlox::MySQLRestoreScope::Finding> &b)
{
    if (!a || !b)
        return !a && !b;
    return a->line == b->line && a->command == b->command && a->database == b->database && a->host == b->host
        && a->unreadable == b->unreadable;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace marlox;
    if (size < 2)
        return 0;
    // The first byte picks the server, how its sessions start and which tables it lists
    // without triggers, the second where the file is cut.
    const uint8_t server = data[0];
    MariaDBServer answer;
    answer.mariaDB = !(server & 1);
    answer.version = server & 2 ? 80036 : 101119;
    answer.sqlMode = SqlModeReading::parse(server & 4 ? "NO_BACKSLASH_ESCAPES" : server & 8 ? "ANSI_QUOTES" : "");
    answer.asciiSafeCharacterSet = server & 16 ? Knowledge::unknown : Knowledge::yes;
    answer.globalSqlMode = SqlModeReading::parse(server & 32 ? "NO_BACKSLASH_ESCAPES" : "");
    if (server & 64) {
        answer.tablesWithoutTriggers = {"t", "T", "u"};
        answer.otherTables = {"v"};
    }
    const QByteArrayView file(reinterpret_cast<const char *>(data + 2), qsizetype(size - 2));
    const qsizetype cut = file.isEmpty() ? 0 : qsizetype(data[1]) % (file.size() + 1);

    MySQLRestoreScope whole(QStringLiteral("shop"), answer);
    whole.push(file);
    whole.finish();
    MySQLRestoreScope pieces(QStringLiteral("shop"), answer);
    pieces.push(file.first(cut));
    pieces.push(file.sliced(cut));
    pieces.finish();
    FUZZ_CHECK(same(whole.finding(), pieces.finding()));

    if (const std::optional<MySQLRestoreScope::Finding> &finding = whole.finding()) {
        FUZZ_CHECK(finding->line >= 1 && finding->line <= file.count('\n') + 1);
        if (finding->unreadable.isEmpty() && finding->host.isEmpty())
            FUZZ_CHECK(finding->database != "shop");
        FUZZ_CHECK(!MySQLRestoreScope::refusalText(*finding, QStringLiteral("shop")).isEmpty());
    }
    return 0;
}
