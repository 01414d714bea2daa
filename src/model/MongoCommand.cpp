/*
 * Ties each shell method to its name and its write flag through one table, which the functions
 * below read. Lookups by method index the table directly, while the lookup by name walks it.
 */
#include "model/MongoCommand.h"

#include <array>
#include <cstddef>

namespace marlox {

namespace {

using Method = MongoCommand::Method;

struct MethodEntry {
    Method method;
    const char *name;
    bool write;
};

// Rows must stand in the order of the enumeration, because entry() uses the enumerator's value as
// the index: stats is 17 and finds row 17. A row out of place would give a method another one's
// name and write flag, and an enumerator without a row would read past the end.
constexpr std::array<MethodEntry, 19> kMethods{{
    {Method::find, "find", false},
    {Method::findOne, "findOne", false},
    {Method::aggregate, "aggregate", false},
    {Method::countDocuments, "countDocuments", false},
    {Method::estimatedDocumentCount, "estimatedDocumentCount", false},
    {Method::distinct, "distinct", false},
    {Method::insertOne, "insertOne", true},
    {Method::insertMany, "insertMany", true},
    {Method::updateOne, "updateOne", true},
    {Method::updateMany, "updateMany", true},
    {Method::replaceOne, "replaceOne", true},
    {Method::deleteOne, "deleteOne", true},
    {Method::deleteMany, "deleteMany", true},
    {Method::createIndex, "createIndex", true},
    {Method::dropIndex, "dropIndex", true},
    {Method::getIndexes, "getIndexes", false},
    {Method::drop, "drop", true},
    {Method::stats, "stats", false},
    {Method::runCommand, "runCommand", false},
}};

const MethodEntry &entry(Method method)
{
    return kMethods[static_cast<std::size_t>(method)];
}

} // namespace

const QList<MongoCommand::Method> &MongoCommand::allMethods()
{
    // Built on the first call and kept for the rest of the program, so the returned reference
    // stays valid.
    static const QList<Method> methods = [] {
        QList<Method> list;
        for (const auto &e : kMethods)
            list.append(e.method);
        return list;
    }();
    return methods;
}

QString toString(MongoCommand::Method method)
{
    return QString::fromLatin1(entry(method).name);
}

std::optional<MongoCommand::Method> mongoMethodFromString(QStringView text)
{
    for (const auto &e : kMethods) {
        // The comparison is exact and case-sensitive: "findOne" matches, "findone" gives nothing.
        if (text == QLatin1String(e.name))
            return e.method;
    }
    return std::nullopt;
}

bool isWrite(MongoCommand::Method method)
{
    return entry(method).write;
}

size_t qHash(MongoCommand::Method method, size_t seed)
{
    // Equal methods share one name and so one hash, as QHash requires.
    return qHash(QLatin1String(entry(method).name), seed);
}

} // namespace marlox
