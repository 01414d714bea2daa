// Peak memory of a large query result: 1,000,000 rows of 5 short text columns, built
// cell by cell the way a driver builds it. The goal is at most twice the cells' UTF-8
// bytes plus 16 bytes per cell above the process's footprint before the build.
#include "model/QueryResult.h"
#include "support/BenchSupport.h"

#include <QElapsedTimer>

#include <cstdio>
#include <sys/resource.h>

namespace {

long peakRssKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

int main()
{
    constexpr int kRows = 1'000'000;
    constexpr int kColumns = 5;
    const long before = peakRssKiB();

    QElapsedTimer clock;
    clock.start();
    marlox::QueryResult result;
    qint64 textBytes = 0;
    char cell[32];
    for (int row = 0; row < kRows; ++row) {
        result.rows.beginRow(row);
        for (int column = 0; column < kColumns; ++column) {
            const int length = std::snprintf(cell, sizeof cell, "c%d-%d", column, row);
            result.rows.appendCell(QByteArrayView(cell, length));
            textBytes += length;
        }
    }
    const qint64 buildMs = clock.elapsed();

    clock.restart();
    qint64 checksum = 0;
    for (int row = 0; row < kRows; row += 7)
        checksum += result.rows.value(row, row % kColumns)->size();
    const qint64 readMs = clock.elapsed();

    const long grownKiB = peakRssKiB() - before;
    const double cells = double(kRows) * kColumns;
    const double budgetKiB = (2.0 * double(textBytes) + 16.0 * cells) / 1024.0;
    std::printf("rows %d x %d columns, cell text %.1f MiB\n", kRows, kColumns, double(textBytes) / 1048576.0);
    std::printf("build %lld ms, random reads of %d cells %lld ms (checksum %lld)\n", (long long)buildMs,
                kRows / 7 + 1, (long long)readMs, (long long)checksum);
    std::printf("storage %.1f MiB, peak RSS growth %.1f MiB, budget %.1f MiB\n",
                double(result.rows.storageBytes()) / 1048576.0, grownKiB / 1024.0, budgetKiB / 1024.0);
    marlox::bench::reportFigure("Kept rows: memory growth / budget", double(grownKiB) / budgetKiB, "x", "<= 1.00x",
                                grownKiB <= budgetKiB);
    return 0;
}
