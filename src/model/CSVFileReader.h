#pragma once

#include "model/CSV.h"

#include <QFile>
#include <QList>
#include <QString>
#include <QStringConverter>
#include <QStringList>

#include <functional>
#include <optional>

namespace marlox {

// Reads the records of a UTF-8 delimited text file a few at a time, so that a large file
// never sits in memory whole. Blocking: run it off the GUI thread. One leading byte
// order mark is dropped; bytes that are not UTF-8 stop the reading with an error instead
// of turning into replacement characters.
class CSVFileReader {
public:
    // How much of the file is read and decoded at a time.
    static constexpr qint64 kBlockBytes = 1 << 20;

    CSVFileReader(const QString &path, QChar delimiter, qint64 blockBytes = kBlockBytes);

    // The next `count` records at most; fewer only at the end of the file. Throws
    // DatabaseError ("Could not read <name> as UTF-8 text").
    QList<QStringList> read(qsizetype count);
    bool atEnd() const { return m_eof && m_next >= m_pending.size(); }

    // The first `keep` records and how many the whole file holds. The records after those
    // are only counted, or, given `eachLater`, read and handed to it one at a time.
    struct Scan {
        QList<QStringList> records;
        qint64 count = 0;
    };
    static Scan scan(const QString &path, QChar delimiter, qsizetype keep, qint64 blockBytes = kBlockBytes,
                     const std::function<void(const QStringList &)> &eachLater = {});
    // The comma, or a tab for a file named *.tsv (in any case).
    static QChar delimiterFor(const QString &path);
    static QString unreadableMessage(const QString &path);

private:
    // The next block decoded; nothing at the end of the file. Throws as read() does.
    std::optional<QString> nextText();
    void fill(qsizetype count);
    // How many records are left, counted without keeping them; reads to the end.
    qint64 countRest();

    QString m_path;
    qint64 m_blockBytes;
    QFile m_file;
    // Keeps every byte order mark: the decoder's own skipping depends on where the blocks
    // are cut, so the leading one is dropped here.
    QStringDecoder m_decoder{QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom};
    bool m_started = false;
    CSV::Parser m_parser;
    QList<QStringList> m_pending;
    QByteArray m_tail; // the last bytes read
    qsizetype m_next = 0; // the first record of m_pending not handed out yet
    bool m_eof = false;
};

} // namespace marlox
