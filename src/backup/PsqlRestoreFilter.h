#pragma once

#include "backup/PsqlScript.h"

#include <QByteArray>
#include <QByteArrayView>

namespace marlox {

// Prepares a plain SQL file for psql on standard input. psql runs first a \restrict line
// with a random key, after which it refuses every meta-command (\! and \connect among
// them) until \unrestrict with that key, which the file cannot know. Dumps of newer
// pg_dump carry \restrict and \unrestrict lines of their own; those are dropped, so that
// a genuine dump still restores, but only where psql would take them for meta-commands:
// outside strings, quoted names, dollar-quoted bodies, comments and COPY data, under
// either standard_conforming_strings the server may start with. No line of data changes.
// Works on chunks of any size.
class PsqlRestoreFilter {
public:
    // A fresh random key.
    PsqlRestoreFilter();
    explicit PsqlRestoreFilter(QByteArray key);

    const QByteArray &key() const { return m_key; }
    // What psql must read before the file.
    QByteArray header() const;
    // The filtered text of the complete lines seen so far.
    QByteArray push(QByteArrayView chunk);
    // The rest after the file's last byte.
    QByteArray finish();

private:
    void filterLine(QByteArrayView line, QByteArray &out);

    QByteArray m_key;
    LineCutter m_lines;
    qint64 m_line = 0;
    PsqlScript m_standardStrings{true};
    PsqlScript m_escapingStrings{false};
};

} // namespace marlox
