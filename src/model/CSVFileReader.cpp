/*
 * Turns a delimited file into records block by block. nextText() reads and decodes one block,
 * fill() feeds the text to the parser until enough finished records wait in m_pending, and read()
 * moves them out from m_next on. scan() runs a reader of its own through the whole file, keeping
 * the first records and counting or handing over the others. The end is known only once a read
 * brings no bytes, and the parser is finished at that moment, once.
 */
#include "model/CSVFileReader.h"

#include "model/DatabaseError.h"

#include <QFileInfo>

namespace marlox {

namespace {

// Whether the bytes end inside a multi-byte UTF-8 character (the decoder only reports
// bytes it has seen to be wrong, not a character the file cut off).
bool endsInsideCharacter(QByteArrayView bytes)
{
    // Steps back over the continuation bytes (10xxxxxx) to the lead byte, whose value gives the
    // length. A text ending in E2 82 has one continuation byte after a three-byte lead, and 1 + 1
    // < 3 means cut off; with E2 82 AC it is 2 + 1, so complete.
    qsizetype continuation = 0;
    qsizetype i = bytes.size() - 1;
    while (i >= 0 && continuation < 3 && (quint8(bytes[i]) & 0xC0) == 0x80) {
        ++continuation;
        --i;
    }
    if (i < 0)
        return continuation > 0;
    const quint8 lead = quint8(bytes[i]);
    const qsizetype length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    return length > 1 && continuation + 1 < length;
}

} // namespace

CSVFileReader::CSVFileReader(const QString &path, QChar delimiter, qint64 blockBytes)
    : m_path(path), m_blockBytes(blockBytes), m_file(path), m_parser(delimiter)
{
    if (!m_file.open(QIODevice::ReadOnly))
        throw DatabaseError(unreadableMessage(path));
}

QString CSVFileReader::unreadableMessage(const QString &path)
{
    return QStringLiteral("Could not read ") + QFileInfo(path).fileName() + QStringLiteral(" as UTF-8 text");
}

QChar CSVFileReader::delimiterFor(const QString &path)
{
    return QFileInfo(path).suffix().toLower() == QStringLiteral("tsv") ? QChar(u'\t') : QChar(u',');
}

std::optional<QString> CSVFileReader::nextText()
{
    const QByteArray block = m_file.read(m_blockBytes);
    if (block.isEmpty()) {
        // No bytes can mean the end or a failed read, so the file's error decides before the end
        // is believed.
        if (m_file.error() != QFileDevice::NoError || endsInsideCharacter(m_tail))
            throw DatabaseError(unreadableMessage(m_path));
        m_eof = true;
        return std::nullopt;
    }
    // A short last block may hold only the end of a character that began in the one
    // before, so the tail spans blocks.
    m_tail = (m_tail + block).right(4);
    QString text = m_decoder.decode(block);
    if (m_decoder.hasError())
        throw DatabaseError(unreadableMessage(m_path));
    if (!m_started && !text.isEmpty()) {
        // Set by the first text that is not empty, not by the first block: a very small block may
        // hold only part of a character and decode to nothing.
        m_started = true;
        if (text.front() == QChar::ByteOrderMark)
            text.remove(0, 1);
    }
    return text;
}

void CSVFileReader::fill(qsizetype count)
{
    // One block may finish many records or none (a long quoted field), hence the loop.
    while (m_pending.size() - m_next < count && !m_eof) {
        if (const std::optional<QString> text = nextText())
            m_parser.feed(*text, m_pending);
        else
            m_parser.finish(m_pending);
    }
}

qint64 CSVFileReader::countRest()
{
    // Records already parsed are counted before they are dropped; the parser goes on counting from
    // the record it is in the middle of.
    qint64 records = m_pending.size() - m_next;
    m_pending.clear();
    m_next = 0;
    while (!m_eof) {
        if (const std::optional<QString> text = nextText())
            records += m_parser.count(*text);
        else
            records += m_parser.finishCount();
    }
    return records;
}

QList<QStringList> CSVFileReader::read(qsizetype count)
{
    fill(count);
    const qsizetype take = std::min(count, m_pending.size() - m_next);
    QList<QStringList> out;
    out.reserve(take);
    for (qsizetype i = m_next; i < m_next + take; ++i)
        out.append(std::move(m_pending[i]));
    m_next += take;
    // Handed-out records go; the list is compacted once most of it is spent.
    if (m_next > 4096 && m_next * 2 > m_pending.size()) {
        m_pending.remove(0, m_next);
        m_next = 0;
    }
    return out;
}

CSVFileReader::Scan CSVFileReader::scan(const QString &path, QChar delimiter, qsizetype keep, qint64 blockBytes,
                                        const std::function<void(const QStringList &)> &eachLater)
{
    CSVFileReader reader(path, delimiter, blockBytes);
    Scan scan;
    scan.records = reader.read(keep);
    scan.count = scan.records.size();
    if (!eachLater) {
        scan.count += reader.countRest();
        return scan;
    }
    constexpr qsizetype kLaterRecords = 4096;
    // After exactly `keep` records the end may not have been seen yet, so a read here can come
    // back empty; it then adds 0 and ends the loop.
    while (!reader.atEnd()) {
        const QList<QStringList> records = reader.read(kLaterRecords);
        for (const QStringList &record : records)
            eachLater(record);
        scan.count += records.size();
    }
    return scan;
}

} // namespace marlox
