#pragma once

#include <QByteArray>
#include <QList>
#include <QtGlobal>

namespace marlox {

// SQLite types each value, not each column: one column may hold the integer 12, the text
// '12' and a BLOB, and a result's texts cannot tell them apart. A SQLite run notes here
// the storage class of each value it reads. A column whose values all share one class,
// the usual case, keeps only that class; from the first value of another class on, the
// column keeps one byte per row.
class StorageClasses {
public:
    enum class Class : quint8 { unknown, integer, real, text, blob };

    // Notes the class of the value at (row, column). Rows come in order; NULL values are
    // not noted (their class is unknown).
    void note(qint64 column, qsizetype row, Class value)
    {
        if (value == Class::unknown)
            return;
        if (column < m_columns.size()) {
            const Column &known = m_columns.at(column);
            if (known.byRow.isEmpty() && known.shared == value)
                return;
        }
        noteAnother(column, row, value);
    }

    // The class of the value at a cell that is not NULL: unknown where none was noted.
    Class of(qsizetype row, qint64 column) const;
    // Whether any value of `column` is of class `value`.
    bool holds(qint64 column, Class value) const;

private:
    struct Column {
        Class shared = Class::unknown; // the class of every value while byRow is empty
        QByteArray byRow; // one Class per row from the first value of a second class on
    };
    void noteAnother(qint64 column, qsizetype row, Class value);

    QList<Column> m_columns; // by column index
};

} // namespace marlox
