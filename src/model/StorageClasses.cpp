#include "model/StorageClasses.h"

namespace marlox {

void StorageClasses::noteAnother(qint64 column, qsizetype row, Class value)
{
    if (column >= m_columns.size())
        m_columns.resize(column + 1);
    Column &known = m_columns[column];
    if (known.byRow.isEmpty()) {
        if (known.shared == Class::unknown) {
            known.shared = value;
            return;
        }
        // Every earlier value was of the shared class (the NULLs among them read so too,
        // and no one asks for a NULL's class).
        known.byRow = QByteArray(row, char(known.shared));
    }
    known.byRow.resize(row, char(Class::unknown));
    known.byRow.append(char(value));
}

StorageClasses::Class StorageClasses::of(qsizetype row, qint64 column) const
{
    if (column < 0 || column >= m_columns.size())
        return Class::unknown;
    const Column &known = m_columns.at(column);
    if (known.byRow.isEmpty())
        return known.shared;
    return row >= 0 && row < known.byRow.size() ? Class(known.byRow.at(row)) : Class::unknown;
}

bool StorageClasses::holds(qint64 column, Class value) const
{
    if (column < 0 || column >= m_columns.size())
        return false;
    const Column &known = m_columns.at(column);
    return known.byRow.isEmpty() ? known.shared == value : known.byRow.contains(char(value));
}

} // namespace marlox
