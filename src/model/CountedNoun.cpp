/*
 * Joins a number and its noun: the integer overload formats the number and picks the singular for
 * exactly 1, then calls the other.
 */
#include "model/CountedNoun.h"

#include <QLocale>

namespace marlox {

QString counted(qint64 count, const QString &singular, const QString &plural)
{
    return counted(QLocale().toString(count), count == 1, singular, plural);
}

QString counted(const QString &written, bool one, const QString &singular, const QString &plural)
{
    return written + u' ' + (one ? singular : plural);
}

} // namespace marlox
