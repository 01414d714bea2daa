/*
 * Finds the binary cells among result rows and decodes their bytes. add(), addStored() or
 * ofResult() register one source per column; kind() then classifies a cell through its source, and
 * bytes() and firstLost() both build on kind(), so the three agree on what is binary and what is
 * lost.
 */
#include "model/BinaryCells.h"

#include "model/BinaryText.h"

#include <algorithm>

namespace marlox {

namespace {

// SQLite's driver shows an empty BLOB by its size: it still says all there is.
bool isEmptyPlaceholder(QByteArrayView text)
{
    // placeholderSize() gives nothing for a text that is no placeholder, and nothing never equals
    // 0.
    return BinaryText::placeholderSize(text) == 0;
}

// PostgreSQL's older "escape" output: printable bytes as themselves, "\\" for a
// backslash and "\ooo" in octal for the rest.
QByteArray unescapeBytea(QByteArrayView text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 >= text.size()) {
            bytes += text[i];
        } else if (text[i + 1] == '\\') {
            bytes += '\\';
            ++i;
        } else if (i + 3 < text.size()) {
            // Three octal digits of 3, 3 and 2 bits: "\101" gives (1 << 6) | (0 << 3) | 1 = 65,
            // the byte "A". Adding 3 here and 1 in the loop steps over all four characters.
            bytes += char(((text[i + 1] - '0') << 6) | ((text[i + 2] - '0') << 3) | (text[i + 3] - '0'));
            i += 3;
        } else {
            // Fewer than three characters follow, so the backslash is kept as it is.
            bytes += text[i];
        }
    }
    return bytes;
}

} // namespace

void BinaryCells::add(qint64 column, Encoding encoding, qint64 helper)
{
    m_sources.append({column, encoding, helper, std::nullopt});
}

void BinaryCells::addStored(qint64 column, StorageClasses classes)
{
    m_sources.append({column, Encoding::gridNotation, -1, std::move(classes)});
}

const BinaryCells::Source *BinaryCells::sourceOf(qint64 column) const
{
    // The first source added for a column wins. The pointer leads into m_sources and holds only
    // until the next add() or addStored().
    const auto found = std::find_if(m_sources.cbegin(), m_sources.cend(),
                                    [&](const Source &source) { return source.column == column; });
    return found == m_sources.cend() ? nullptr : &*found;
}

bool BinaryCells::mayHoldBinary(qint64 column) const
{
    return sourceOf(column) != nullptr;
}

BinaryCells::Kind BinaryCells::kind(const ResultRows &rows, qsizetype row, qint64 column) const
{
    const Source *source = sourceOf(column);
    // NULL is ruled out first, for every encoding: a NULL cell is never binary and never lost.
    // Where storage classes are given, a text that merely looks like X'4A' is ruled out here too.
    if (!source || rows.isNull(row, column)
        || (source->classes && source->classes->of(row, column) != StorageClasses::Class::blob))
        return Kind::notBinary;
    switch (source->encoding) {
    case Encoding::escapedHex: return Kind::bytes;
    case Encoding::hex: {
        // The helper marks the column's numbers too, by letters that are no hexadecimal.
        const std::optional<QByteArrayView> digits = rows.utf8(row, source->helper);
        return !digits || *digits == QByteArrayView("i") || *digits == QByteArrayView("r") ? Kind::notBinary
                                                                                          : Kind::bytes;
    }
    // The cell itself is known not to be NULL, so a NULL helper means that the value exists but
    // its encoded text does not. In the hex encoding a NULL helper means no binary value instead.
    case Encoding::base64: return rows.isNull(row, source->helper) ? Kind::lost : Kind::bytes;
    case Encoding::gridNotation: {
        const std::optional<QByteArrayView> text = rows.utf8(row, column);
        // A placeholder for zero bytes counts as complete; "<BLOB 12 bytes>" tells only the size,
        // so its bytes are lost.
        return text && ((text->startsWith("X'") && text->endsWith("'")) || isEmptyPlaceholder(*text)) ? Kind::bytes
                                                                                                         : Kind::lost;
    }
    }
    return Kind::notBinary;
}

std::optional<QByteArray> BinaryCells::bytes(const ResultRows &rows, qsizetype row, qint64 column) const
{
    // This check carries the dereferences below: the column has a source, the cell is not NULL,
    // and a helper column that is read holds a value.
    if (kind(rows, row, column) != Kind::bytes)
        return std::nullopt;
    const Source &source = *sourceOf(column);
    switch (source.encoding) {
    case Encoding::escapedHex: {
        const QByteArrayView text = *rows.utf8(row, column);
        if (text.startsWith("\\x"))
            return QByteArray::fromHex(text.sliced(2).toByteArray());
        return unescapeBytea(text);
    }
    case Encoding::hex: return QByteArray::fromHex(rows.utf8(row, source.helper)->toByteArray());
    // fromBase64() skips characters outside its alphabet, so the line breaks need no removal.
    case Encoding::base64: return QByteArray::fromBase64(rows.utf8(row, source.helper)->toByteArray());
    case Encoding::gridNotation: {
        const QByteArrayView text = *rows.utf8(row, column);
        if (isEmptyPlaceholder(text))
            return QByteArray();
        // Two characters in front and one behind are cut off: X'4A4B' has 7 characters, and the 4
        // from index 2 give two bytes.
        return QByteArray::fromHex(text.sliced(2, text.size() - 3).toByteArray());
    }
    }
    return std::nullopt;
}

std::optional<std::pair<qsizetype, qint64>> BinaryCells::firstLost(const ResultRows &rows,
                                                                    const QList<ColumnMeta> &columns) const
{
    if (m_sources.isEmpty())
        return std::nullopt;
    // Goes row by row, and within a row in the order of `columns`, so "first" means the topmost
    // row.
    for (qsizetype row = 0; row < rows.size(); ++row) {
        for (const ColumnMeta &column : columns) {
            if (kind(rows, row, column.index) == Kind::lost)
                return std::pair(row, column.index);
        }
    }
    return std::nullopt;
}

BinaryCells BinaryCells::ofResult(const QueryResult &result, SQLDialect dialect)
{
    BinaryCells cells;
    // An SQLite column can hold values of any type, so its declared type does not decide; the
    // storage classes of the values found do.
    if (dialect.kind() == SQLDialect::sqlite) {
        for (const ColumnMeta &column : result.columns) {
            if (result.storageClasses.holds(column.index, StorageClasses::Class::blob))
                cells.addStored(column.index, result.storageClasses);
        }
        return cells;
    }
    for (const ColumnMeta &column : result.columns) {
        if (BinaryText::isBinaryType(column.typeName))
            cells.add(column.index,
                      dialect.kind() == SQLDialect::postgres ? Encoding::escapedHex : Encoding::gridNotation);
    }
    return cells;
}

} // namespace marlox
