#include "drivers/sqlite/SQLiteDB.h"

#include "model/BinaryText.h"
#include "model/NumberText.h"
#include "drivers/TransactionOutcomes.h"
#include "model/Utf8Text.h"

#include <QElapsedTimer>

#include <sqlite3.h>

#include <cstring>

namespace marlox {

namespace {

// UTF-16 length of a prefix of UTF-8 bytes. Statement offsets only move forward while a
// script runs, so counting continues from the last answer instead of restarting.
class Utf16Counter {
public:
    explicit Utf16Counter(const char *bytes) : m_bytes(reinterpret_cast<const unsigned char *>(bytes)) {}

    qsizetype unitsBefore(qsizetype byteOffset)
    {
        if (byteOffset < m_byte) {
            m_byte = 0;
            m_units = 0;
        }
        m_units += unitsOf(m_bytes + m_byte, byteOffset - m_byte);
        m_byte = byteOffset;
        return m_units;
    }

private:
    // One sum over the bytes, with no state kept between them, so that the compiler counts
    // several bytes a step: a script of one long literal is counted once, and quickly.
    static qsizetype unitsOf(const unsigned char *bytes, qsizetype size)
    {
        qsizetype units = 0;
        for (qsizetype i = 0; i < size; ++i) {
            // A lead byte starts a character; four-byte ones take two units.
            units += ((bytes[i] & 0xC0) != 0x80) + (bytes[i] >= 0xF0);
        }
        return units;
    }

    const unsigned char *m_bytes;
    qsizetype m_byte = 0;
    qsizetype m_units = 0;
};

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Cells as the driver boundary carries them: the library's own text for integers and
// text, reals in full precision (the library's text keeps only 15 digits), short BLOBs
// as hexadecimal literals, long ones by size only unless `binary` asks for them whole.
// Answers the value's storage class, which alone tells a BLOB from a text.
constexpr int kLongBlobBytes = 65;

template <typename AppendText, typename AppendNull>
int renderCell(sqlite3_stmt *stmt, int column, AppendText appendText, AppendNull appendNull,
                BinaryValues binary = BinaryValues::shown)
{
    // Each sqlite3_column_* call settles the statement's error state, which for a short
    // cell costs more than copying it: the cell is read through its value once taken.
    // The value is the column's own (only this thread uses the connection), so reading
    // it converts and keeps the text exactly as sqlite3_column_text would.
    sqlite3_value *value = sqlite3_column_value(stmt, column);
    const int type = sqlite3_value_type(value);
    switch (type) {
    case SQLITE_NULL:
        appendNull();
        return type;
    case SQLITE_BLOB: {
        const int size = sqlite3_value_bytes(value);
        if (binary == BinaryValues::whole && size >= kLongBlobBytes) {
            appendText(BinaryText::gridNotation(QByteArrayView(static_cast<const char *>(sqlite3_value_blob(value)), size)));
            return type;
        }
        const void *blob = size < kLongBlobBytes ? sqlite3_value_blob(value) : nullptr;
        if (!blob) {
            appendText(QByteArray("<BLOB ") + QByteArray::number(size) + QByteArray(" bytes>"));
            return type;
        }
        static const char digits[] = "0123456789ABCDEF";
        char hex[3 + 2 * kLongBlobBytes];
        qsizetype n = 0;
        hex[n++] = 'X';
        hex[n++] = '\'';
        for (int i = 0; i < size; ++i) {
            const unsigned char byte = static_cast<const unsigned char *>(blob)[i];
            hex[n++] = digits[byte >> 4];
            hex[n++] = digits[byte & 0xF];
        }
        hex[n++] = '\'';
        appendText(QByteArrayView(hex, n));
        return type;
    }
    case SQLITE_FLOAT:
        appendText(realText(sqlite3_value_double(value)).toLatin1());
        return type;
    default:
        break;
    }
    // A text may hold NUL characters: its length is the library's, not the C string's.
    const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(value));
    if (!text)
        appendNull();
    else
        appendText(QByteArrayView(text, qsizetype(sqlite3_value_bytes(value))));
    return type;
}

CellRow readRow(sqlite3_stmt *stmt, int columns)
{
    CellRow row;
    row.reserve(columns);
    for (int column = 0; column < columns; ++column) {
        renderCell(
            stmt, column, [&](QByteArrayView utf8) { row.append(utf8Text(utf8)); },
            [&] { row.append(std::nullopt); });
    }
    return row;
}

QString storageClassName(int type)
{
    switch (type) {
    case SQLITE_INTEGER: return QStringLiteral("INTEGER");
    case SQLITE_FLOAT: return QStringLiteral("REAL");
    case SQLITE_TEXT: return QStringLiteral("TEXT");
    case SQLITE_BLOB: return QStringLiteral("BLOB");
    default: return {};
    }
}

StorageClasses::Class storageClassOf(int type)
{
    switch (type) {
    case SQLITE_INTEGER: return StorageClasses::Class::integer;
    case SQLITE_FLOAT: return StorageClasses::Class::real;
    case SQLITE_TEXT: return StorageClasses::Class::text;
    case SQLITE_BLOB: return StorageClasses::Class::blob;
    default: return StorageClasses::Class::unknown;
    }
}

struct StatementGuard {
    sqlite3_stmt *stmt = nullptr;
    ~StatementGuard() { sqlite3_finalize(stmt); }
};

// Allocation statistics put a lock around every allocation the library makes (a large
// batched insert spends a sixth of its time there) and nothing here reads them. Every
// connection of the process opens through SQLiteDB, so this runs before the library's
// first use, which is the only time the setting is taken.
void configureLibraryOnce()
{
    static const int configured = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    Q_UNUSED(configured);
}

} // namespace

SQLiteDB::SQLiteDB(const QString &path, bool readOnly, bool create)
{
    configureLibraryOnce();
    // One owner uses a connection at a time (its serial queue), and sqlite3_interrupt
    // is safe from any thread; locking the connection on every column read would cost a
    // large read a fifth of its time.
    const int flags = SQLITE_OPEN_NOMUTEX | (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE)
        | (create ? SQLITE_OPEN_CREATE : 0);
    sqlite3 *db = nullptr;
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &db, flags, nullptr);
    if (rc != SQLITE_OK || !db) {
        const QString message = db ? QString::fromUtf8(sqlite3_errmsg(db))
                                   : QStringLiteral("unable to open database (code %1)").arg(rc);
        sqlite3_close(db);
        throw DatabaseError(message);
    }
    m_db = db;
    sqlite3_busy_timeout(m_db, 5000);
    try {
        exec(QStringLiteral("PRAGMA foreign_keys = ON"));
    } catch (...) {
        sqlite3_close_v2(m_db);
        throw;
    }
}

SQLiteDB::~SQLiteDB()
{
    sqlite3_close_v2(m_db);
}

void SQLiteDB::interrupt()
{
    m_scriptInterrupted = true;
    sqlite3_interrupt(m_db);
}

DatabaseError SQLiteDB::currentError() const
{
    const int offset = sqlite3_error_offset(m_db);
    return lastError(offset >= 0 ? std::optional<qint64>(offset + 1) : std::nullopt);
}

DatabaseError SQLiteDB::lastError(std::optional<qint64> bytePosition) const
{
    if (sqlite3_errcode(m_db) == SQLITE_INTERRUPT)
        return DatabaseError::cancelledError();
    DatabaseError error(QString::fromUtf8(sqlite3_errmsg(m_db)));
    error.position = bytePosition;
    return error;
}

void SQLiteDB::exec(const QString &sql)
{
    char *message = nullptr;
    const int rc = sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &message);
    if (rc == SQLITE_OK)
        return;
    const QString text = message ? QString::fromUtf8(message) : QStringLiteral("sqlite error");
    sqlite3_free(message);
    if (sqlite3_errcode(m_db) == SQLITE_INTERRUPT)
        throw DatabaseError::cancelledError();
    throw DatabaseError(text);
}

QList<CellRow> SQLiteDB::run(const QString &sql, const QList<Cell> &parameters)
{
    StatementGuard guard;
    const QByteArray text = sql.toUtf8();
    if (sqlite3_prepare_v2(m_db, text.constData(), -1, &guard.stmt, nullptr) != SQLITE_OK || !guard.stmt)
        throw currentError();
    for (int i = 0; i < parameters.size(); ++i) {
        if (parameters[i])
            sqlite3_bind_text(guard.stmt, i + 1, parameters[i]->toUtf8().constData(), -1, SQLITE_TRANSIENT);
        else
            sqlite3_bind_null(guard.stmt, i + 1);
    }
    const int columns = sqlite3_column_count(guard.stmt);
    QList<CellRow> rows;
    int rc;
    while ((rc = sqlite3_step(guard.stmt)) == SQLITE_ROW)
        rows.append(readRow(guard.stmt, columns));
    if (rc != SQLITE_DONE)
        throw currentError();
    return rows;
}

Cell SQLiteDB::scalar(const QString &sql, const QList<Cell> &parameters)
{
    const auto rows = run(sql, parameters);
    if (rows.isEmpty() || rows.first().isEmpty())
        return std::nullopt;
    return rows.first().first();
}

TransactionState SQLiteDB::transactionState() const
{
    return sqlite3_get_autocommit(m_db) ? TransactionState::none : TransactionState::open;
}

QList<QueryResult> SQLiteDB::query(const QString &script, std::optional<qint64> rowLimit, BinaryValues binary)
{
    const QByteArray bytes = script.toUtf8();
    const char *base = bytes.constData();
    const qsizetype scriptEnd = qsizetype(std::strlen(base));
    Utf16Counter utf16(base);
    QList<QueryResult> results;

    const TransactionState before = transactionState();
    // Only an interrupt that arrives while this script runs counts.
    m_scriptInterrupted = false;
    qsizetype cursor = 0;
    while (cursor < scriptEnd) {
        QElapsedTimer clock;
        clock.start();
        const bool interruptedBetweenStatements = m_scriptInterrupted.load();

        StatementGuard guard;
        const char *tail = nullptr;
        const int prepared = sqlite3_prepare_v2(m_db, base + cursor, -1, &guard.stmt, &tail);
        const qsizetype consumedEnd = tail ? qsizetype(tail - base) : scriptEnd;
        const qsizetype consumed = consumedEnd - cursor;

        qsizetype leading = 0;
        while (leading < consumed && isSpace(base[cursor + leading]))
            ++leading;
        qsizetype trailing = 0;
        while (trailing < consumed
               && (isSpace(base[consumedEnd - 1 - trailing]) || base[consumedEnd - 1 - trailing] == ';'))
            ++trailing;
        const qsizetype bodyStart = cursor + leading;
        const qsizetype bodyLength = std::max<qsizetype>(0, consumed - leading - trailing);

        QueryResult result;
        const qsizetype rangeStart = utf16.unitsBefore(bodyStart);
        result.range = TextRange{rangeStart, utf16.unitsBefore(bodyStart + bodyLength)};
        // Cut from the script's own text: decoding the bytes again would cost a long
        // statement more than the engine takes to parse it.
        result.statement = script.sliced(rangeStart, result.range->length());

        const auto fail = [&](DatabaseError error) {
            if (error.position)
                error.position = 1 + utf16.unitsBefore(cursor + *error.position - 1);
            result.error = std::move(error);
            result.columns.clear();
            result.rows.clear();
            result.storageClasses = {};
            result.affectedRows.reset();
            result.truncated = false;
            result.duration = double(clock.nsecsElapsed()) / 1e9;
            results.append(std::move(result));
        };

        if (prepared != SQLITE_OK) {
            fail(currentError());
            break;
        }
        if (guard.stmt && interruptedBetweenStatements) {
            fail(DatabaseError::cancelledError());
            break;
        }
        if (!guard.stmt) {
            if (!tail || consumedEnd <= cursor)
                break;
            cursor = consumedEnd;
            continue;
        }

        const int columnCount = sqlite3_column_count(guard.stmt);
        for (int column = 0; column < columnCount; ++column) {
            const char *declared = sqlite3_column_decltype(guard.stmt, column);
            result.columns.append(ColumnMeta{column, QString::fromUtf8(sqlite3_column_name(guard.stmt, column)),
                                             declared ? QString::fromUtf8(declared) : QString()});
        }

        int rc;
        bool limited = false;
        while ((rc = sqlite3_step(guard.stmt)) == SQLITE_ROW) {
            if (rowLimit && result.rows.size() >= *rowLimit) {
                limited = true;
                break;
            }
            if (result.rows.isEmpty()) {
                for (int column = 0; column < columnCount; ++column) {
                    if (result.columns[column].typeName.isEmpty())
                        result.columns[column].typeName = storageClassName(sqlite3_column_type(guard.stmt, column));
                }
            }
            const qsizetype row = result.rows.size();
            result.rows.beginRow(row);
            for (int column = 0; column < columnCount; ++column) {
                const int type = renderCell(
                    guard.stmt, column, [&](QByteArrayView utf8) { result.rows.appendCell(utf8); },
                    [&] { result.rows.appendNull(); }, binary);
                result.storageClasses.note(column, row, storageClassOf(type));
            }
        }
        if (!limited && rc != SQLITE_DONE) {
            fail(currentError());
            break;
        }

        if (!sqlite3_stmt_readonly(guard.stmt))
            result.affectedRows = sqlite3_changes64(m_db);
        result.truncated = limited;
        result.duration = double(clock.nsecsElapsed()) / 1e9;
        results.append(std::move(result));

        if (!tail)
            break;
        cursor = consumedEnd;
    }
    m_scriptInterrupted = false;
    markTransactionOutcomes(results, SQLDialect::sqlite, before, transactionState());
    return results;
}

} // namespace marlox
