// A delimited text file read block by block, as the import reads it. Besides crashes,
// the reader's promises are checked: whatever the block size and however many records
// are asked for at a time, valid UTF-8 reads as the whole text parsed at once (one
// leading byte order mark dropped), anything else is refused with the reader's error,
// and counting the file finds as many records as reading it.
#include "FuzzInput.h"
#include "model/CSV.h"
#include "model/CSVFileReader.h"
#include "model/DatabaseError.h"

#include <QStringDecoder>

#include <sys/mman.h>
#include <unistd.h>

namespace {

// One in-memory file for the whole run, rewritten for every input.
QString memoryFile(const uint8_t *data, size_t size)
{
    static const int fd = memfd_create("csv", 0);
    FUZZ_CHECK(fd >= 0);
    FUZZ_CHECK(ftruncate(fd, 0) == 0);
    FUZZ_CHECK(pwrite(fd, data, size, 0) == ssize_t(size));
    return QStringLiteral("/proc/self/fd/") + QString::number(fd);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace marlox;
    if (size < 2)
        return 0;
    const QChar delimiter = data[0] % 2 ? QChar(u'\t') : QChar(u',');
    const qint64 blockBytes = qint64(data[0] >> 1) + 1;
    const qsizetype batch = qsizetype(data[1] % 7) + 1;
    const QByteArrayView bytes(reinterpret_cast<const char *>(data + 2), qsizetype(size - 2));
    const QString path = memoryFile(data + 2, size - 2);

    const bool valid = bytes.isValidUtf8();
    const QByteArrayView withoutMark = bytes.startsWith("\xEF\xBB\xBF") ? bytes.sliced(3) : bytes;
    // Not QString::fromUtf8, which would drop a second mark as well.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    const QString text = decoder.decode(withoutMark);
    const QList<QStringList> expected = valid ? CSV::parse(text, delimiter) : QList<QStringList>();

    QList<QStringList> records;
    bool refused = false;
    try {
        CSVFileReader reader(path, delimiter, blockBytes);
        while (!reader.atEnd())
            records += reader.read(batch);
    } catch (const DatabaseError &) {
        refused = true;
    }
    FUZZ_CHECK(refused == !valid);
    if (valid)
        FUZZ_CHECK(records == expected);

    try {
        const CSVFileReader::Scan scan = CSVFileReader::scan(path, delimiter, batch, blockBytes);
        FUZZ_CHECK(valid);
        FUZZ_CHECK(scan.count == expected.size());
        FUZZ_CHECK(scan.records == expected.first(std::min(batch, expected.size())));
    } catch (const DatabaseError &) {
        FUZZ_CHECK(!valid);
    }

    QList<QStringList> later;
    try {
        const CSVFileReader::Scan scan = CSVFileReader::scan(path, delimiter, batch, blockBytes,
                                                             [&later](const QStringList &record) { later.append(record); });
        FUZZ_CHECK(valid);
        FUZZ_CHECK(scan.count == expected.size());
        FUZZ_CHECK(later == expected.mid(std::min(batch, expected.size())));
    } catch (const DatabaseError &) {
        FUZZ_CHECK(!valid);
    }
    return 0;
}
