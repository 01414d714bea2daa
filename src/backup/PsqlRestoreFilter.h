#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace marlox {

// Prepares a plain SQL file for psql on standard input. psql runs first a \restrict line
// with a random key, after which it refuses every meta-command (\! and \connect among
// them) until \unrestrict with that key, which the file cannot know. Dumps of newer
// pg_dump carry \restrict and \unrestrict lines of their own; those are dropped, so
// that a genuine dump still restores, but only outside COPY data, where a line starting
// with "\r" is an escaped carriage return. Works on chunks of any size.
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
    QByteArray filterLine(const QByteArray &line);

    QByteArray m_key;
    QByteArray m_partial;
    bool m_inCopyData = false;
};

} // namespace marlox
