#include "drivers/mongo/MongoReadOnlyGate.h"

#include <QLatin1String>
#include <QString>

#include <array>

namespace marlox {

namespace {

// Commands that read data or server state and never change stored data. killOp is here
// for the same reason a read-only SQL session may still cancel a backend: it stops work,
// it writes nothing. explain never carries out the operation it explains.
constexpr std::array kReadCommands{
    "aggregate",      "buildInfo",     "collStats",        "connectionStatus", "count",      "currentOp",
    "dataSize",       "dbHash",        "dbStats",          "distinct",         "explain",    "find",
    "getCmdLineOpts", "getLog",        "getMore",          "getParameter",     "hello",      "hostInfo",
    "isMaster",       "killOp",        "listCollections",  "listCommands",     "listDatabases", "listIndexes",
    "lockInfo",       "ping",          "replSetGetConfig", "replSetGetStatus", "rolesInfo",  "serverStatus",
    "top",            "usersInfo",     "whatsmyuri",
};

bool writesCollection(bson_iter_t &it)
{
    while (bson_iter_next(&it)) {
        const QLatin1String key(bson_iter_key(&it));
        if (key == QLatin1String("$out") || key == QLatin1String("$merge"))
            return true;
        if (BSON_ITER_HOLDS_DOCUMENT(&it) || BSON_ITER_HOLDS_ARRAY(&it)) {
            bson_iter_t child;
            if (bson_iter_recurse(&it, &child) && writesCollection(child))
                return true;
        }
    }
    return false;
}

} // namespace

bool MongoReadOnlyGate::allowsPipeline(const bson_t &pipeline)
{
    bson_iter_t it;
    return bson_iter_init(&it, &pipeline) && !writesCollection(it);
}

bool MongoReadOnlyGate::allowsCommand(const bson_t &command)
{
    bson_iter_t it;
    if (!bson_iter_init(&it, &command) || !bson_iter_next(&it))
        return true; // an empty command does nothing; the server says so
    const QString name = QString::fromUtf8(bson_iter_key(&it));
    for (const char *read : kReadCommands) {
        if (name.compare(QLatin1String(read), Qt::CaseInsensitive) != 0)
            continue;
        return name.compare(u"aggregate", Qt::CaseInsensitive) != 0 || allowsPipeline(command);
    }
    return false;
}

} // namespace marlox
