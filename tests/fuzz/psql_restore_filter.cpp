// A plain SQL file the user picked for a restore, on its way to psql. Besides crashes,
// the filter's promises are checked: the file cut anywhere filters as it does whole,
// and outside COPY data no line that could lift or replace the restriction reaches psql.
#include "FuzzInput.h"
#include "backup/PsqlRestoreFilter.h"

#include <QRegularExpression>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace marlox;
    if (size < 1)
        return 0;
    const QByteArrayView file(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    const qsizetype cut = file.isEmpty() ? 0 : qsizetype(data[0]) % (file.size() + 1);

    PsqlRestoreFilter whole(QByteArrayLiteral("key"));
    const QByteArray filtered = whole.push(file) + whole.finish();

    PsqlRestoreFilter pieces(QByteArrayLiteral("key"));
    QByteArray pieced = pieces.push(file.first(cut));
    pieced += pieces.push(file.sliced(cut));
    pieced += pieces.finish();
    FUZZ_CHECK(pieced == filtered);

    // Only lines are dropped, never changed or added.
    FUZZ_CHECK(filtered.size() <= file.size());

    static const QRegularExpression restrictLine(QStringLiteral("^\\s*\\\\(un)?restrict(\\s|$)"));
    static const QRegularExpression copyStart(QStringLiteral("^\\s*COPY\\s.*\\sFROM\\s+stdin\\b.*;\\s*$"),
                                              QRegularExpression::CaseInsensitiveOption);
    bool inCopy = false;
    for (const QByteArray &line : filtered.split('\n')) {
        QByteArray bare = line;
        while (bare.endsWith('\r'))
            bare.chop(1);
        if (inCopy) {
            inCopy = bare != "\\.";
            continue;
        }
        const QString text = QString::fromUtf8(line);
        FUZZ_CHECK(!restrictLine.match(text).hasMatch());
        inCopy = copyStart.match(text).hasMatch();
    }
    return 0;
}
