/*
 * Looks through the cells of a page of results for text that is not valid UTF-8 and words the
 * error for the first one.
 */
#include "model/CellTextCheck.h"

namespace marlox {

std::optional<DatabaseError> invalidTextError(const QList<ColumnMeta> &columns, const ResultRows &rows,
                                              qint64 rowsBefore)
{
    // Rows are the outer loop, so the topmost bad row is reported. With 200 rows before, index 4
    // is named row 205.
    for (qsizetype row = 0; row < rows.size(); ++row) {
        for (const ColumnMeta &column : columns) {
            // A column with a negative index is passed over.
            const std::optional<QByteArrayView> bytes = column.index >= 0 ? rows.utf8(row, column.index) : std::nullopt;
            if (bytes && !bytes->isValidUtf8())
                return DatabaseError(QStringLiteral("Row %1, column \"%2\": the text is not valid UTF-8 and cannot be "
                                                    "written out unchanged.")
                                         .arg(rowsBefore + row + 1)
                                         .arg(column.name));
        }
    }
    return std::nullopt;
}

} // namespace marlox
