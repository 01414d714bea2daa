// Connection-list import of hostile files within the 16 MB limit, as a user meets them:
// each read in a fresh process, from the file's bytes to the refusal. The files name
// millions of entries: a protected export of "[{},{},…]", an XML property list of
// "<dict/>" elements and a binary property list whose array refers to one dictionary
// millions of times. Goals for each: peak memory at most 256 MiB, time at most 2 s.
//   bench_connection_import                   makes the files and measures
//   bench_connection_import read FILE [PASSWORD]  one import; exits 0 when it is refused
#include "model/TablePlusImport.h"
#include "support/BenchSupport.h"
#include "support/ConnectionExports.h"
#include "support/HostileConnectionLists.h"

#include <QFile>

#include <cstdio>
#include <cstring>

using namespace marlox;
using namespace marlox::bench;

namespace {

constexpr double kMemoryGoalMiB = 256;
constexpr double kTimeGoalSeconds = 2;

int readOnce(const char *path, const char *password)
{
    QFile file(QString::fromLocal8Bit(path));
    if (!file.open(QIODevice::ReadOnly))
        return 1;
    const QByteArray data = file.readAll();
    try {
        TablePlusImport::parse(data, {}, password ? std::optional(QString::fromUtf8(password)) : std::nullopt);
    } catch (const TablePlusImport::Failure &failure) {
        return failure.error == TablePlusImport::ImportError::tooManyConnections ? 0 : 1;
    }
    return 1;
}

bool writeData(const std::string &path, const QByteArray &data)
{
    QFile file(QString::fromStdString(path));
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

} // namespace

int main(int argc, char **argv)
{
    if (argc >= 3 && std::strcmp(argv[1], "read") == 0)
        return readOnce(argv[2], argc >= 4 ? argv[3] : nullptr);

    const qsizetype size = TablePlusImport::maxExportSize - 200;
    const std::string folder = dataFolder();
    const struct {
        std::string name;
        QByteArray data;
        std::string password;
    } files[] = {
        {"protected export of empty objects", test::encryptExport(test::jsonOfEmptyObjects(size), QStringLiteral("pw")), "pw"},
        {"XML list of empty dictionaries", test::xmlOfEmptyDictionaries(size / 7), ""},
        {"binary list of one shared dictionary", test::binaryOfOneSharedDictionary(size), ""},
    };
    const std::string self = ownFolder() + "/bench_connection_import";
    for (const auto &file : files) {
        const std::string path = folder + "/connection-import-" + std::to_string(&file - files) + ".bin";
        const std::string figure = "connection import, " + file.name;
        if (!writeData(path, file.data)) {
            reportFailure(figure, "could not write " + path);
            continue;
        }
        std::vector<std::string> command{self, "read", path};
        if (!file.password.empty())
            command.push_back(file.password);
        const ProcessFigures run = medianRun(command, 3);
        if (!run.ok) {
            reportFailure(figure, "the import was not refused as too long");
            continue;
        }
        reportFigure(figure + " (peak memory)", run.peakMiB, "MiB", "<= 256 MiB", run.peakMiB <= kMemoryGoalMiB);
        reportFigure(figure + " (time)", run.seconds, "s", "<= 2 s", run.seconds <= kTimeGoalSeconds);
    }
    return 0;
}
