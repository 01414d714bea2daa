// Delimited text from a file we did not write. Besides crashes and hangs, the reader's
// promises are checked: pieces cut anywhere read as the whole text does, counting the
// rest after a cut finds as many records as reading it, and what the writer makes of
// the records reads back as the same records.
#include "FuzzInput.h"
#include "model/CSV.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace marlox;
    if (size < 2)
        return 0;
    const QChar delimiter = data[0] % 2 ? QChar(u'\t') : QChar(u',');
    const QString text = fuzz::text(data + 2, size - 2);
    const qsizetype cut = text.isEmpty() ? 0 : qsizetype(data[1]) % (text.size() + 1);
    const QStringView whole(text);

    const QList<QStringList> records = CSV::parse(text, delimiter);

    CSV::Parser pieces(delimiter);
    QList<QStringList> pieced;
    pieces.feed(whole.first(cut), pieced);
    pieces.feed(whole.sliced(cut), pieced);
    pieces.finish(pieced);
    FUZZ_CHECK(pieced == records);

    CSV::Parser counting(delimiter);
    QList<QStringList> kept;
    counting.feed(whole.first(cut), kept);
    const qint64 counted = counting.count(whole.sliced(cut)) + counting.finishCount();
    FUZZ_CHECK(kept.size() + counted == records.size());

    QList<CellRow> rows;
    for (const QStringList &record : records) {
        CellRow row;
        for (const QString &field : record)
            row.append(field);
        rows.append(row);
    }
    FUZZ_CHECK(CSV::parse(CSV::serialize(rows, std::nullopt, delimiter), delimiter) == records);
    return 0;
}
