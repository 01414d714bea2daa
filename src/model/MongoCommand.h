#pragma once

#include <QHashFunctions>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace marlox {

// One MongoDB shell command, read from text such as
// db.users.find({age: {$gt: 30}}).sort({name: 1}).limit(20). Arguments and cursor
// documents are held as relaxed Extended JSON, ready for the driver's JSON reader.
struct MongoCommand {
    // The operations a command can name; the raw text is the shell's method name.
    enum class Method {
        find,
        findOne,
        aggregate,
        countDocuments,
        estimatedDocumentCount,
        distinct,
        insertOne,
        insertMany,
        updateOne,
        updateMany,
        replaceOne,
        deleteOne,
        deleteMany,
        createIndex,
        dropIndex,
        getIndexes,
        drop,
        stats,
        runCommand,
    };

    std::optional<QString> database; // absent: the connection's default database
    std::optional<QString> collection; // absent only for runCommand
    Method method = Method::find;
    QStringList args;
    std::optional<QString> sort;
    std::optional<QString> projection;
    std::optional<qint64> skip;
    std::optional<qint64> limit;
    bool explain = false;

    static const QList<Method> &allMethods();

    friend bool operator==(const MongoCommand &, const MongoCommand &) = default;
};

QString toString(MongoCommand::Method method);
std::optional<MongoCommand::Method> mongoMethodFromString(QStringView text);
// The methods a read-only connection refuses.
bool isWrite(MongoCommand::Method method);
size_t qHash(MongoCommand::Method method, size_t seed = 0);

} // namespace marlox
