#include "model/CountedNoun.h"

#include <QLocale>

namespace marlox {

QString counted(qint64 count, const QString &singular, const QString &plural)
{
    return QLocale().toString(count) + u' ' + (count == 1 ? singular : plural);
}

} // namespace marlox
