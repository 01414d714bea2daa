// Databases as schemas, collections as tables, fields sampled from documents, indexes,
// catalog entries, explain and current operations.

#include "drivers/mongo/MongoConnection.h"

#include "drivers/mongo/MongoHandles.h"
#include "model/MongoCommandParser.h"
#include "model/MongoShellText.h"
#include "model/SQLDialect.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace marlox {

namespace {

// Takes ownership of a null-terminated array from libmongoc: the names are copied, then the array
// and its strings are freed, so the caller must not touch the pointer again. Null, which the
// library returns on failure, gives an empty list; a caller that has to tell failure from "no
// names" must test the pointer first.
QStringList takeNames(char **names)
{
    QStringList list;
    for (char **name = names; name && *name; ++name)
        list.append(QString::fromUtf8(*name));
    bson_strfreev(names);
    return list;
}

// A column's display value by name in a result's row.
std::optional<QString> cell(const QueryResult &result, qsizetype row, const QString &column)
{
    // Columns are matched by name because the fields of the documents decide which columns exist
    // and where they stand. A column that the result lacks gives nothing.
    for (const ColumnMeta &meta : result.columns) {
        if (meta.name == column)
            return result.rows.value(row, meta.index);
    }
    return std::nullopt;
}

// An operation's value by path, as the activity list shows it.
std::optional<QString> operationText(const bson_t &operation, const char *path)
{
    bson_iter_t it;
    // The path is dotted and descends through subdocuments and arrays, where a number picks the
    // element, as in "effectiveUsers.0.user". A step that does not exist gives nothing, which the
    // activity list shows as a null cell.
    if (!bson_iter_init(&it, &operation) || !bson_iter_find_descendant(&it, path, &it))
        return std::nullopt;
    return MongoDocuments::plainText(it);
}

// Shortens a text to at most `count` characters as ShellCharacters counts them. The smaller of the
// two numbers is taken, so a shorter text comes back whole.
QString firstCharacters(const QString &text, qsizetype count)
{
    const ShellCharacters characters(text);
    return characters.mid(0, std::min(count, characters.size()));
}

// Reads the first entry of the operation's user list. Operations without a user, or with a value
// there that is not a string, give nothing rather than a converted text.
std::optional<QString> effectiveUser(const bson_t &operation)
{
    bson_iter_t it;
    if (!bson_iter_init(&it, &operation) || !bson_iter_find_descendant(&it, "effectiveUsers.0.user", &it)
        || !BSON_ITER_HOLDS_UTF8(&it))
        return std::nullopt;
    return QString::fromUtf8(bson_iter_utf8(&it, nullptr));
}

} // namespace

// Hands the blocking work to the queue, the pattern that `tableDDL` and `activity` repeat. The
// body captures a bare `this`, so `self` has to stay in the coroutine's frame until the queued
// work is done.
QCoro::Task<QList<SchemaInfo>> MongoConnection::schemaTree(CancelToken cancel)
{
    const auto self = keepAlive();
    auto body = [this] { return readSchemaTree(); };
    co_return co_await onQueue(m_queue, cancel, {}, body);
}

// Builds the whole tree in one go on the queue: one call for the database names, one per database
// for its collections and one per collection for its count. The time it takes therefore grows with
// the number of collections.
QList<SchemaInfo> MongoConnection::readSchemaTree()
{
    requireClient();
    bson_error_t error;
    char **names = mongoc_client_get_database_names_with_opts(m_client, nullptr, &error);
    // Has to come before `takeNames`, which would turn the null of a failed listing into an empty
    // list.
    if (!names)
        throw DatabaseError(QString::fromUtf8(error.message));
    QStringList databases;
    for (const QString &name : takeNames(names)) {
        // The server's own databases are hidden, unless the connection was opened on one of them.
        const bool system = name == u"admin" || name == u"local" || name == u"config";
        if (!system || name == m_defaultDatabase)
            databases.append(name);
    }
    // The default database leads, even before it exists on the server.
    databases.removeAll(m_defaultDatabase);
    // The default is taken out before sorting and put in front afterwards, so it appears exactly
    // once whether or not the server listed it. With default "shop", the names shop, crm, admin
    // become crm, and then shop, crm.
    std::sort(databases.begin(), databases.end());
    databases.prepend(m_defaultDatabase);

    QList<SchemaInfo> schemas;
    for (const QString &name : databases) {
        const QByteArray databaseName = name.toUtf8();
        const MongoDatabasePtr database(mongoc_client_get_database(m_client, databaseName.constData()));
        // A database whose collections cannot be listed yields null here and so an empty list: it
        // stays in the tree without tables, and the other databases are still read.
        QStringList collections = takeNames(mongoc_database_get_collection_names_with_opts(database.get(), nullptr, &error));
        std::sort(collections.begin(), collections.end());
        SchemaInfo schema;
        schema.name = name;
        for (const QString &collectionName : collections) {
            const MongoCollectionPtr collection(
                mongoc_client_get_collection(m_client, databaseName.constData(), collectionName.toUtf8().constData()));
            // The estimate comes from the collection's metadata, not from a scan of its documents,
            // which keeps large collections cheap. A negative result means failure and leaves
            // `estimatedRows` unset, so that it cannot be mistaken for an empty collection.
            const qint64 count =
                mongoc_collection_estimated_document_count(collection.get(), nullptr, nullptr, nullptr, &error);
            TableInfo table;
            table.ref = TableRef{name, collectionName, false};
            if (count >= 0)
                table.estimatedRows = count;
            schema.tables.append(table);
        }
        schemas.append(schema);
    }
    return schemas;
}

// MongoDB keeps no column list, so the columns are those of a sample query's result, run through
// `execute` like a command typed by the user. A field that occurs only outside the sample does not
// appear, and the type is the one the result settled on for the column.
QCoro::Task<QList<ColumnInfo>> MongoConnection::columns(TableRef table, CancelToken cancel)
{
    const auto self = keepAlive();
    const QString sample = SQLDialect::mongoCollection(table) + QStringLiteral(".find({}).limit(100)");
    const QList<QueryResult> results = co_await execute(sample, cancel);
    QList<ColumnInfo> columns;
    if (results.isEmpty())
        co_return columns;
    for (const ColumnMeta &meta : results.first().columns) {
        ColumnInfo column;
        column.name = meta.name;
        column.type = meta.typeName;
        // Any document may leave out any field except _id, which every stored document has and
        // which therefore serves as the one-column primary key.
        column.nullable = meta.name != u"_id";
        if (meta.name == u"_id")
            column.pkPosition = 1;
        // Result columns count from 0, ordinals from 1.
        column.ordinal = meta.index + 1;
        columns.append(column);
    }
    co_return columns;
}

// Runs the shell's getIndexes() through `execute` and turns each row of the result into one index.
// Options are looked up by column name, since an option such as `unique` is a column only if some
// index carries it.
QCoro::Task<QList<IndexInfo>> MongoConnection::indexes(TableRef table, CancelToken cancel)
{
    const auto self = keepAlive();
    const QString listing = SQLDialect::mongoCollection(table) + QStringLiteral(".getIndexes()");
    const QList<QueryResult> results = co_await execute(listing, cancel);
    QList<IndexInfo> indexes;
    if (results.isEmpty())
        co_return indexes;
    const QueryResult &result = results.first();
    for (qsizetype row = 0; row < result.rows.size(); ++row) {
        const std::optional<QString> key = cell(result, row, QStringLiteral("key"));
        IndexInfo index;
        index.name = cell(result, row, QStringLiteral("name")).value_or(QString());
        // A missing column or a null cell compares unequal to "true", so an index without the
        // option counts as not unique.
        index.unique = cell(result, row, QStringLiteral("unique")) == u"true";
        // "_id_" is the name the server gives the index it creates on _id by itself.
        index.primary = index.name == u"_id_";
        index.definition = key.value_or(QStringLiteral("{}"));
        // The key is JSON such as {"b": 1, "a": -1}. `columns` receives its field names in
        // alphabetical order, here a, b; the order within the index and the directions are found
        // only in `definition`. A text that is not an object leaves `columns` empty.
        const QJsonDocument keyDocument = QJsonDocument::fromJson(index.definition.toUtf8());
        if (keyDocument.isObject()) {
            index.columns = keyDocument.object().keys();
            std::sort(index.columns.begin(), index.columns.end());
        }
        indexes.append(index);
    }
    co_return indexes;
}

QCoro::Task<QString> MongoConnection::tableDDL(TableRef table, CancelToken cancel)
{
    const auto self = keepAlive();
    // `table` is copied into the body, so the queued work does not depend on a reference into the
    // coroutine.
    auto body = [this, table] { return readTableDDL(table); };
    co_return co_await onQueue(m_queue, cancel, {}, body);
}

// Joins two parts, each under its own "//" heading: the reply of listCollections, indented, and
// one line of JSON per index. A failing command throws, so there is no text without the first
// part.
QString MongoConnection::readTableDDL(const TableRef &table)
{
    const QString databaseName = table.schema.value_or(m_defaultDatabase);
    // The collection name goes through `jsonString` because it may contain quotes or backslashes,
    // which would otherwise break the command's JSON.
    const Reply reply = command(databaseName, QStringLiteral("{\"listCollections\": 1, \"filter\": {\"name\": ")
                                                  + SQLDialect::jsonString(table.name) + QStringLiteral("}}"));
    QString text = QStringLiteral("// collection info\n") + MongoDocuments::pretty(reply.json);
    if (!m_client)
        return text;
    const MongoCollectionPtr collection(mongoc_client_get_collection(m_client, databaseName.toUtf8().constData(),
                                                                     table.name.toUtf8().constData()));
    const MongoCursorPtr cursor(mongoc_collection_find_indexes_with_opts(collection.get(), nullptr));
    if (!cursor)
        return text;
    text += QStringLiteral("\n\n// indexes");
    const bson_t *index = nullptr;
    // The document belongs to the cursor and is valid only until the next step, so it is turned
    // into text inside the loop.
    while (mongoc_cursor_next(cursor.get(), &index))
        text += u'\n' + MongoDocuments::relaxedJSON(index);
    return text;
}

QCoro::Task<RowIdentifier> MongoConnection::rowIdentifier(TableRef, CancelToken)
{
    co_return RowIdentifier::primaryKeyColumns({QStringLiteral("_id")});
}

// Explains the first command of the text only. Parsing happens before anything is queued, so
// unreadable text never reaches the server. Where splitting finds no command, the statement itself
// goes to the parser, which then decides what to make of it.
QCoro::Task<ExplainPlan> MongoConnection::explain(QString statement, bool, CancelToken cancel)
{
    const auto self = keepAlive();
    const QStringList commands = MongoCommandParser::splitCommands(statement);
    const MongoCommand command = MongoCommandParser::parse(commands.isEmpty() ? statement : commands.first());
    auto body = [this, command] {
        return explainJSON(command, command.database.value_or(m_defaultDatabase));
    };
    ExplainPlan plan;
    plan.text = co_await onQueue(m_queue, cancel, {}, body);
    // Each step that is missing from the reply gives an empty object or an undefined value in Qt,
    // never an error. A plan without executionStats.executionTimeMillis at its top level therefore
    // just leaves `executionMs` unset.
    const QJsonValue milliseconds =
        QJsonDocument::fromJson(plan.text.toUtf8()).object().value(u"executionStats").toObject().value(u"executionTimeMillis");
    if (milliseconds.isDouble())
        plan.executionMs = milliseconds.toDouble();
    co_return plan;
}

// Assembles the explain command as text, splicing in the arguments as the parser left them. A find
// on "c" with filter {"a": 1} and limit 5 becomes {"explain": {"find": "c", "filter": {"a": 1},
// "limit": 5}, "verbosity": "executionStats"}. The server takes a command's first key as its name,
// so "aggregate" or "find" must stay the first member.
QString MongoConnection::explainJSON(const MongoCommand &command, const QString &database)
{
    if (!command.collection)
        throw DatabaseError(QStringLiteral("Missing collection"));
    const QString collection = SQLDialect::jsonString(*command.collection);
    QStringList members;
    if (command.method == MongoCommand::Method::aggregate) {
        // The server requires the cursor member for an aggregate, even when empty. Without
        // arguments the pipeline is [], just as a find without arguments gets the filter {}.
        members << QStringLiteral("\"aggregate\": ") + collection
                << QStringLiteral("\"pipeline\": ") + command.args.value(0, QStringLiteral("[]"))
                << QStringLiteral("\"cursor\": {}");
    } else {
        // Only the filter: a count or an update is explained as the find of its filter.
        members << QStringLiteral("\"find\": ") + collection
                << QStringLiteral("\"filter\": ") + command.args.value(0, QStringLiteral("{}"));
        if (command.sort)
            members << QStringLiteral("\"sort\": ") + *command.sort;
        if (command.projection)
            members << QStringLiteral("\"projection\": ") + *command.projection;
        if (command.skip)
            members << QStringLiteral("\"skip\": ") + QString::number(*command.skip);
        if (command.limit)
            members << QStringLiteral("\"limit\": ") + QString::number(*command.limit);
    }
    // `this->` is needed: the parameter `command` hides the method of the same name.
    const Reply reply = this->command(database, QStringLiteral("{\"explain\": {") + members.join(QStringLiteral(", "))
                                                    + QStringLiteral("}, \"verbosity\": \"executionStats\"}"));
    return MongoDocuments::pretty(reply.json);
}

QCoro::Task<std::optional<QueryResult>> MongoConnection::activity(CancelToken cancel)
{
    const auto self = keepAlive();
    auto body = [this] { return readActivity(); };
    co_return co_await onQueue(m_queue, cancel, {}, body);
}

// Turns the currentOp reply into a table with one row per operation. A command the server refuses
// throws; only a reply of an unexpected shape gives nothing.
std::optional<QueryResult> MongoConnection::readActivity()
{
    const Reply reply = command(QStringLiteral("admin"), QStringLiteral(R"({"currentOp": 1})"));
    bson_iter_t it;
    bson_iter_t operations;
    if (!bson_iter_init_find(&it, reply.document.get(), "inprog") || !BSON_ITER_HOLDS_ARRAY(&it)
        || !bson_iter_recurse(&it, &operations))
        return std::nullopt;

    QueryResult result;
    result.statement = QStringLiteral("currentOp");
    // These names and the `cells` array below are matched by position alone: a column added,
    // removed or moved here needs the same change there, and the count in the loop has to follow.
    const char *names[] = {"pid", "user", "app", "client", "state", "duration", "wait", "query"};
    for (qsizetype i = 0; i < 8; ++i)
        result.columns.append(ColumnMeta{i, QString::fromLatin1(names[i]), QStringLiteral("string")});

    qint64 row = 0;
    while (bson_iter_next(&operations)) {
        // One entry that cannot be read discards the whole list, rows already built included,
        // instead of showing a partial one.
        if (!BSON_ITER_HOLDS_DOCUMENT(&operations))
            return std::nullopt;
        uint32_t length = 0;
        const uint8_t *data = nullptr;
        bson_iter_document(&operations, &length, &data);
        bson_t operation;
        // Lays a read-only view over the bytes inside `reply` without copying them, so `reply`
        // must outlive the loop and `operation` needs no destroy.
        if (!bson_init_static(&operation, data, length))
            return std::nullopt;
        const std::optional<QString> seconds = operationText(operation, "secs_running");
        const std::optional<QString> query = operationText(operation, "command");
        // Values absent from an operation stay empty here and become nulls below. The unit is
        // added only to a duration that exists, so 12 reads "12 s" and a missing one does not
        // become a bare " s". The command is cut to 300 characters because it may hold large
        // documents.
        const std::optional<QString> cells[] = {
            operationText(operation, "opid"),
            effectiveUser(operation),
            operationText(operation, "appName"),
            operationText(operation, "client"),
            operationText(operation, "op"),
            seconds ? std::optional<QString>(*seconds + QStringLiteral(" s")) : std::nullopt,
            operationText(operation, "waitingForLock"),
            query ? std::optional<QString>(firstCharacters(*query, 300)) : std::nullopt,
        };
        result.rows.beginRow(row++);
        for (const auto &value : cells) {
            if (value)
                result.rows.appendCell(*value);
            else
                result.rows.appendNull();
        }
    }
    return result;
}

} // namespace marlox
