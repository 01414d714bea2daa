// Running shell commands: one result per command, the first failure ends the script.

#include "drivers/mongo/MongoConnection.h"

#include "drivers/mongo/MongoHandles.h"
#include "drivers/mongo/MongoReadOnlyGate.h"
#include "model/MongoCommandParser.h"
#include "model/NumberText.h"
#include "model/SQLDialect.h"

#include <cmath>
#include <vector>

namespace marlox {

namespace {

using Method = MongoCommand::Method;

// Thrown from three places in run: the check by method, and the gate's checks of a runCommand
// document and of an aggregate pipeline.
DatabaseError readOnlyError()
{
    return DatabaseError(QStringLiteral("This connection is read-only"));
}

// Builds a result without rows or columns. It serves writes, commands that report no count
// (affected is nullopt), and failed commands, where runScript then sets the error. The elapsed
// nanoseconds become seconds, so 2,500,000 ns gives 0.0025.
QueryResult writeResult(const QString &text, const QElapsedTimer &started, std::optional<qint64> affected)
{
    QueryResult result;
    result.statement = text;
    result.affectedRows = affected;
    result.duration = double(started.nsecsElapsed()) / 1e9;
    return result;
}

// Wraps one value as a single document with one field, so that counts and explain output take the
// same path to a result as found documents, as one row with one column.
QueryResult oneValueResult(const QString &text, const QElapsedTimer &started, const QString &column,
                           const QString &type, const QString &value)
{
    return MongoDocuments::result(text, {MongoDocument{MongoField{column, type, value}}}, started, false);
}

// An index key value as the index name writes it: 1.0 like the integer it is.
QString indexNamePart(const bson_iter_t &it)
{
    if (BSON_ITER_HOLDS_DOUBLE(&it)) {
        const double value = bson_iter_double(&it);
        // The range test has to come first: converting a double outside qint64's range is
        // undefined, and NaN and infinity fail the comparison too. Below 2^53 the round trip finds
        // whole numbers, so -1.0 gives "-1", while 1.5 falls through to plainText.
        if (std::abs(value) < 9007199254740992.0 && value == double(qint64(value)))
            return QString::number(qint64(value));
    }
    return MongoDocuments::plainText(it).value_or(QStringLiteral("null"));
}

// Reads a count back from its display text. A field that is absent, null or no integer gives 0, so
// a caller that must tell "absent" from "zero" asks hasField as well.
qint64 integerField(const MongoDocument &fields, QLatin1String key)
{
    for (const MongoField &field : fields) {
        if (field.key == key)
            return field.value ? parseInteger(*field.value).value_or(0) : 0;
    }
    return 0;
}

// Tests for presence only: a field whose value is null still counts as there.
bool hasField(const MongoDocument &fields, QLatin1String key)
{
    for (const MongoField &field : fields) {
        if (field.key == key)
            return true;
    }
    return false;
}

// The failure of a write over many documents, which the server carries out one document
// after another: those written before the failure stay written, and the reply counts
// them in `countField` ("modified", "deleted" or "inserted" being `done`).
DatabaseError manyWriteError(const bson_error_t &error, const MongoDocument &reply, QLatin1String countField,
                             const QString &done)
{
    DatabaseError failure = mongoError(error);
    // Without the count field nothing is known about how many documents were written, so the error
    // goes out with no detail, rather than with a claim that none were.
    if (!hasField(reply, countField))
        return failure;
    const qint64 count = integerField(reply, countField);
    if (count == 0)
        failure.detail = QStringLiteral("No document was %1 before the failure.").arg(done);
    else if (count == 1)
        failure.detail = QStringLiteral("1 document was %1 before the failure; it stays %1.").arg(done);
    else
        failure.detail = QStringLiteral("%1 documents were %2 before the failure; they stay %2.").arg(count).arg(done);
    return failure;
}

// insertMany's argument: an array whose every element is a document, kept as written.
std::vector<BsonPtr> documentsOf(const QString &json)
{
    // Checked on the raw text, so that a single document or a scalar gets this message before any
    // JSON is parsed.
    if (!json.trimmed().startsWith(u'['))
        throw DatabaseError(QStringLiteral("insertMany expects an array of documents"));
    // The array is parsed as the value of a field, because the text handed to bsonFrom has to be a
    // document. The argument [{a: 1}, {a: 2}] becomes {"documents": [{a: 1}, {a: 2}]}, and the
    // iterator then steps down into that field.
    const BsonPtr holder = MongoDocuments::bsonFrom(QStringLiteral("{\"documents\": ") + json + u'}');
    bson_iter_t it;
    bson_iter_t element;
    if (!bson_iter_init_find(&it, holder.get(), "documents") || !BSON_ITER_HOLDS_ARRAY(&it)
        || !bson_iter_recurse(&it, &element))
        throw DatabaseError(QStringLiteral("insertMany expects an array of documents"));
    std::vector<BsonPtr> documents;
    while (bson_iter_next(&element)) {
        // One element of another type refuses the whole call. This happens before anything is
        // sent, so no document of the list has been inserted by then.
        if (!BSON_ITER_HOLDS_DOCUMENT(&element))
            throw DatabaseError(QStringLiteral("insertMany expects an array of documents"));
        uint32_t length = 0;
        const uint8_t *data = nullptr;
        // The data pointer leads into holder's buffer, which is freed on return.
        // bson_new_from_data makes a copy, so the returned documents stand on their own.
        bson_iter_document(&element, &length, &data);
        documents.emplace_back(bson_new_from_data(data, length));
    }
    return documents;
}

// createIndexes for a key document and its options; the index is named after its keys
// (email_1, a_1_b_-1) unless the options name it.
BsonPtr createIndexCommand(const QString &collection, const QString &keyJson, const QString &optionsJson)
{
    const auto invalidKey = [] {
        return DatabaseError(QStringLiteral("createIndex expects a key document, e.g. {email: 1}"));
    };
    if (!keyJson.trimmed().startsWith(u'{'))
        throw invalidKey();
    const BsonPtr key = MongoDocuments::bsonFrom(keyJson);
    // An empty key document is refused here, which is also where createIndex without arguments
    // ends up, since run passes "{}" in that case.
    if (bson_count_keys(key.get()) == 0)
        throw invalidKey();
    BsonPtr options;
    if (optionsJson.trimmed().startsWith(u'{')) {
        try {
            options = MongoDocuments::bsonFrom(optionsJson);
        } catch (const DatabaseError &) {
        }
    }

    // Each key gives one part made of field name and value: {a: 1, b: -1} yields "a_1" and "b_-1",
    // joined below to "a_1_b_-1". The order of the keys is kept, as it is part of what the index
    // is.
    QStringList nameParts;
    bson_iter_t it;
    bson_iter_init(&it, key.get());
    while (bson_iter_next(&it))
        nameParts.append(QString::fromUtf8(bson_iter_key(&it)) + u'_' + indexNamePart(it));

    BsonPtr command(bson_new());
    const QByteArray collectionName = collection.toUtf8();
    // This has to be the first field appended, because the server takes the first key of a command
    // document as the command's name. The -1 tells libbson to measure the key itself.
    bson_append_utf8(command.get(), "createIndexes", -1, collectionName.constData(), int(collectionName.size()));
    bson_t indexes;
    bson_t index;
    // indexes and index are written into the buffer of their parent. Until the matching end call,
    // nothing may be appended to the parent, and the inner document has to be ended before the
    // array.
    bson_append_array_begin(command.get(), "indexes", -1, &indexes);
    bson_append_document_begin(&indexes, "0", -1, &index);
    bool named = false;
    if (options && bson_iter_init(&it, options.get())) {
        while (bson_iter_next(&it)) {
            // The key pattern comes from the first argument and is appended after the loop.
            // Copying a "key" from the options would put the field into the index document twice.
            if (QLatin1String(bson_iter_key(&it)) == QLatin1String("key"))
                continue;
            named = named || QLatin1String(bson_iter_key(&it)) == QLatin1String("name");
            // With a null key, bson_append_iter takes over the name of the field under the
            // iterator along with its value, so the option keeps its BSON type.
            bson_append_iter(&index, nullptr, 0, &it);
        }
    }
    if (!named) {
        const QByteArray name = nameParts.join(u'_').toUtf8();
        bson_append_utf8(&index, "name", -1, name.constData(), int(name.size()));
    }
    bson_append_document(&index, "key", -1, key.get());
    bson_append_document_end(&indexes, &index);
    bson_append_array_end(command.get(), &indexes);
    return command;
}

} // namespace

// The parameters are taken by value because the coroutine suspends while the script runs on the
// queue, and references to the caller's arguments could be dangling by then.
QCoro::Task<QList<QueryResult>> MongoConnection::execute(QString script, std::optional<qint64> rowLimit,
                                                         CancelToken cancel)
{
    // The body below captures a bare this. Holding self in the coroutine's frame keeps the
    // connection in existence until the queued work has finished.
    const auto self = keepAlive();
    auto body = [this, script, rowLimit] { return runScript(script, rowLimit); };
    // The user's Cancel of a query tab stops the read at its next document and the
    // script answers what it did up to there.
    co_return co_await onQueue(m_queue, cancel, cancelHook(cancel), body);
}

QList<QueryResult> MongoConnection::runScript(const QString &script, std::optional<qint64> rowLimit)
{
    {
        std::lock_guard guard(m_cancelLock);
        // Cleared once per script and not per command, so a cancel left over from an earlier
        // script does not stop this one, and a cancel during one command is not wiped by the next.
        m_cancelFlag = false;
    }
    QList<QueryResult> results;
    for (const QString &text : MongoCommandParser::splitCommands(script)) {
        QElapsedTimer started;
        started.start();
        std::optional<DatabaseError> failure;
        try {
            // Each command is parsed just before it runs. A syntax error in the third command
            // therefore shows up only after the first two have taken effect, and their results
            // stay in the list.
            results.append(run(MongoCommandParser::parse(text), text, rowLimit, started));
        } catch (const DatabaseError &error) {
            // Copied whole, so that the code and the detail, such as the count from
            // manyWriteError, reach the result. The other two handlers have only a message to pass
            // on.
            failure = error;
        } catch (const MongoCommandParser::ParseError &error) {
            failure = DatabaseError(error.message);
        } catch (const std::exception &error) {
            failure = DatabaseError(QString::fromUtf8(error.what()));
        }
        if (failure) {
            // The failed command gets a result of its own with its text and duration, so the error
            // is the last entry in the list and the commands after it have none.
            QueryResult result = writeResult(text, started, std::nullopt);
            result.error = *failure;
            results.append(result);
            break;
        }
    }
    return results;
}

// Carries out one parsed command: checks first, then runCommand, then the methods that need a
// collection. Failures leave as exceptions, which runScript turns into an error result.
QueryResult MongoConnection::run(const MongoCommand &command, const QString &text, std::optional<qint64> rowLimit,
                                 const QElapsedTimer &started)
{
    requireClient();
    // Refuses by method alone, before any argument is parsed. runCommand and aggregate may read or
    // write depending on their content, so they are checked again below, once that content is
    // parsed.
    if (m_readOnly && isWrite(command.method))
        throw readOnlyError();
    const QString database = command.database.value_or(m_defaultDatabase);
    // Gives the argument's text, or the fallback when it is missing or blank, so find() and find(
    // ) both filter by {}.
    const auto arg = [&command](qsizetype i, const char *fallback) {
        if (i < command.args.size() && !command.args[i].trimmed().isEmpty())
            return command.args[i];
        return QString::fromUtf8(fallback);
    };

    // Handled ahead of the collection check, because a database command names its target inside
    // its own document.
    if (command.method == Method::runCommand) {
        const BsonPtr document = MongoDocuments::bsonFrom(arg(0, "{}"));
        // The gate looks at the same parsed document that is sent, not at the text, so quoting and
        // spacing make no difference to its answer.
        if (m_readOnly && !MongoReadOnlyGate::allowsCommand(*document))
            throw readOnlyError();
        // The parameter named command hides the member function of that name, hence the explicit
        // this.
        const Reply reply = this->command(database, *document);
        return MongoDocuments::result(text, {reply.fields}, started, false);
    }

    if (!command.collection)
        throw DatabaseError(QStringLiteral("Missing collection"));
    const QString collectionName = *command.collection;
    const QByteArray databaseUtf8 = database.toUtf8();
    const QByteArray collectionUtf8 = collectionName.toUtf8();
    const MongoCollectionPtr collection(
        mongoc_client_get_collection(m_client, databaseUtf8.constData(), collectionUtf8.constData()));
    // Shared by the cases below; it holds a message only after a library call has reported
    // failure.
    bson_error_t error;

    switch (command.method) {
    case Method::find:
    case Method::findOne: {
        if (command.explain)
            return oneValueResult(text, started, QStringLiteral("explain"), QStringLiteral("object"),
                                  explainJSON(command, database));
        const BsonPtr filter = MongoDocuments::bsonFrom(arg(0, "{}"));
        QStringList options;
        // The options are collected as JSON fragments and parsed together further down. A findOne
        // sorted by {a: -1} ends up as {"sort": {a: -1}, "limit": 1}.
        if (command.sort && !command.sort->trimmed().isEmpty())
            options.append(QStringLiteral("\"sort\": ") + *command.sort);
        // A projection set on the command itself wins over one given as the second argument.
        const QString projection = command.projection.value_or(command.args.size() >= 2 ? command.args[1] : QString());
        if (!projection.trimmed().isEmpty() && projection != u"{}")
            options.append(QStringLiteral("\"projection\": ") + projection);
        if (command.skip)
            options.append(QStringLiteral("\"skip\": ") + QString::number(*command.skip));
        // An explicit limit takes precedence, even for findOne; the limit of 1 is added only when
        // none was given.
        if (command.limit)
            options.append(QStringLiteral("\"limit\": ") + QString::number(*command.limit));
        else if (command.method == Method::findOne)
            options.append(QStringLiteral("\"limit\": 1"));
        const BsonPtr findOptions = MongoDocuments::bsonFrom(u'{' + options.join(QStringLiteral(", ")) + u'}');
        const MongoCursorPtr cursor(
            mongoc_collection_find_with_opts(collection.get(), filter.get(), findOptions.get(), nullptr));
        if (!cursor)
            throw DatabaseError(QStringLiteral("find failed"));
        // rowLimit caps what is read from the cursor and is separate from the command's own limit,
        // which the server applies. The truncated flag is passed on to the result.
        const Drained drained = drain(cursor.get(), rowLimit);
        return MongoDocuments::result(text, drained.documents, started, drained.truncated);
    }
    case Method::aggregate: {
        // Wrapping the array in a "pipeline" field gives a form mongoc_collection_aggregate
        // accepts. The gate descends into nested documents and arrays, so it sees the stages
        // inside the wrapper.
        const BsonPtr pipeline = MongoDocuments::bsonFrom(QStringLiteral("{\"pipeline\": ") + arg(0, "[]") + u'}');
        // Stands before the explain branch, so a pipeline with $out or $merge is refused on a
        // read-only connection even when it is only to be explained.
        if (m_readOnly && !MongoReadOnlyGate::allowsPipeline(*pipeline))
            throw readOnlyError();
        if (command.explain)
            return oneValueResult(text, started, QStringLiteral("explain"), QStringLiteral("object"),
                                  explainJSON(command, database));
        const BsonPtr options = MongoDocuments::bsonFrom(arg(1, "{}"));
        const MongoCursorPtr cursor(
            mongoc_collection_aggregate(collection.get(), MONGOC_QUERY_NONE, pipeline.get(), options.get(), nullptr));
        if (!cursor)
            throw DatabaseError(QStringLiteral("aggregate failed"));
        const Drained drained = drain(cursor.get(), rowLimit);
        return MongoDocuments::result(text, drained.documents, started, drained.truncated);
    }
    case Method::countDocuments:
    case Method::estimatedDocumentCount: {
        qint64 count = 0;
        if (command.method == Method::countDocuments) {
            const BsonPtr filter = MongoDocuments::bsonFrom(arg(0, "{}"));
            count = mongoc_collection_count_documents(collection.get(), filter.get(), nullptr, nullptr, nullptr, &error);
        } else {
            count = mongoc_collection_estimated_document_count(collection.get(), nullptr, nullptr, nullptr, &error);
        }
        // libmongoc reports a failed count as -1, while 0 is a valid answer for an empty
        // collection.
        if (count < 0)
            throw DatabaseError(QString::fromUtf8(error.message));
        return oneValueResult(text, started, QStringLiteral("count"), QStringLiteral("long"), QString::number(count));
    }
    case Method::distinct: {
        const QString key = MongoCommandParser::unquoteName(arg(0, "\"_id\""));
        // The names go through jsonString, so a quote or backslash in them stays part of the name.
        // The filter is JSON already and is inserted as it is.
        const Reply reply = this->command(database, QStringLiteral("{\"distinct\": ") + SQLDialect::jsonString(collectionName)
                                                        + QStringLiteral(", \"key\": ") + SQLDialect::jsonString(key)
                                                        + QStringLiteral(", \"query\": ") + arg(1, "{}") + u'}');
        QList<MongoDocument> rows;
        bson_iter_t it;
        bson_iter_t value;
        if (bson_iter_init_find(&it, reply.document.get(), "values") && BSON_ITER_HOLDS_ARRAY(&it)
            && bson_iter_recurse(&it, &value)) {
            // Every distinct value becomes a row of its own with the key as its column. If
            // "values" is missing or no array, the result has no rows.
            while (bson_iter_next(&value)) {
                const QString type = BSON_ITER_HOLDS_UTF8(&value) ? QStringLiteral("string") : QStringLiteral("other");
                rows.append(MongoDocument{MongoField{key, type, MongoDocuments::plainText(value)}});
            }
        }
        return MongoDocuments::result(text, rows, started, false);
    }
    case Method::insertOne: {
        const BsonPtr document = MongoDocuments::bsonFrom(arg(0, "{}"));
        if (!mongoc_collection_insert_one(collection.get(), document.get(), nullptr, nullptr, &error))
            throw mongoError(error);
        return writeResult(text, started, 1);
    }
    case Method::insertMany: {
        const std::vector<BsonPtr> documents = documentsOf(arg(0, "[]"));
        // These pointers only borrow; documents owns the BSON and has to outlive the insert call.
        std::vector<const bson_t *> pointers;
        for (const BsonPtr &document : documents)
            pointers.push_back(document.get());
        bson_t reply;
        const bool ok =
            mongoc_collection_insert_many(collection.get(), pointers.data(), pointers.size(), nullptr, &reply, &error);
        // The library fills the reply on failure too. Its fields are copied out and the reply is
        // destroyed before the check of ok, so the throw does not leak it.
        const MongoDocument fields = MongoDocuments::fields(&reply);
        bson_destroy(&reply);
        if (!ok)
            throw manyWriteError(error, fields, QLatin1String("insertedCount"), QStringLiteral("inserted"));
        return writeResult(text, started, qint64(documents.size()));
    }
    case Method::updateOne:
    case Method::updateMany:
    case Method::replaceOne: {
        const BsonPtr filter = MongoDocuments::bsonFrom(arg(0, "{}"));
        const BsonPtr update = MongoDocuments::bsonFrom(arg(1, "{}"));
        const BsonPtr options = MongoDocuments::bsonFrom(arg(2, "{}"));
        bson_t reply;
        // The three functions share one signature, so a single call site and one handling of the
        // reply serve them all.
        const auto call = command.method == Method::updateOne ? mongoc_collection_update_one
            : command.method == Method::updateMany             ? mongoc_collection_update_many
                                                               : mongoc_collection_replace_one;
        const bool ok = call(collection.get(), filter.get(), update.get(), options.get(), &reply, &error);
        const MongoDocument fields = MongoDocuments::fields(&reply);
        bson_destroy(&reply);
        // Only updateMany can stop partway with documents already changed. The other two touch at
        // most one document, so the plain error says enough.
        if (!ok && command.method == Method::updateMany)
            throw manyWriteError(error, fields, QLatin1String("modifiedCount"), QStringLiteral("modified"));
        if (!ok)
            throw mongoError(error);
        // An upsert inserts without modifying: it counts as the one row it wrote.
        const qint64 affected = integerField(fields, QLatin1String("modifiedCount"))
            + (hasField(fields, QLatin1String("upsertedId")) ? 1 : 0);
        // Affected and matched can differ. A document that already has the new values gives
        // matched 1 and affected 0; an upsert that inserts gives matched 0 and affected 1.
        QueryResult result = writeResult(text, started, affected);
        result.matchedRows = integerField(fields, QLatin1String("matchedCount"));
        return result;
    }
    case Method::deleteOne:
    case Method::deleteMany: {
        const BsonPtr filter = MongoDocuments::bsonFrom(arg(0, "{}"));
        bson_t reply;
        const auto call = command.method == Method::deleteOne ? mongoc_collection_delete_one : mongoc_collection_delete_many;
        const bool ok = call(collection.get(), filter.get(), nullptr, &reply, &error);
        const MongoDocument fields = MongoDocuments::fields(&reply);
        bson_destroy(&reply);
        if (!ok && command.method == Method::deleteMany)
            throw manyWriteError(error, fields, QLatin1String("deletedCount"), QStringLiteral("deleted"));
        if (!ok)
            throw mongoError(error);
        QueryResult result = writeResult(text, started, integerField(fields, QLatin1String("deletedCount")));
        // A delete reports no separate matched count, so the number deleted stands for both.
        result.matchedRows = result.affectedRows;
        return result;
    }
    case Method::createIndex: {
        const BsonPtr createIndexes = createIndexCommand(collectionName, arg(0, "{}"), arg(1, "{}"));
        this->command(database, *createIndexes);
        // No affected count is given, since building an index changes no documents.
        return writeResult(text, started, std::nullopt);
    }
    case Method::dropIndex: {
        // Without an argument the name is "*", which the server takes as all indexes of the
        // collection except the one on _id.
        const QString name = MongoCommandParser::unquoteName(arg(0, "\"*\""));
        this->command(database, QStringLiteral("{\"dropIndexes\": ") + SQLDialect::jsonString(collectionName)
                                    + QStringLiteral(", \"index\": ") + SQLDialect::jsonString(name) + u'}');
        return writeResult(text, started, std::nullopt);
    }
    case Method::getIndexes: {
        const MongoCursorPtr cursor(mongoc_collection_find_indexes_with_opts(collection.get(), nullptr));
        if (!cursor)
            throw DatabaseError(QStringLiteral("getIndexes failed"));
        // Read without a row limit, whatever the caller asked for, which is why the result is
        // marked as not truncated.
        const Drained drained = drain(cursor.get(), std::nullopt);
        return MongoDocuments::result(text, drained.documents, started, false);
    }
    case Method::drop:
        if (!mongoc_collection_drop(collection.get(), &error))
            throw mongoError(error);
        return writeResult(text, started, std::nullopt);
    case Method::stats: {
        const Reply reply =
            this->command(database, QStringLiteral("{\"collStats\": ") + SQLDialect::jsonString(collectionName) + u'}');
        return MongoDocuments::result(text, {reply.fields}, started, false);
    }
    // runCommand has returned before the switch; the case is listed so that the switch names the
    // method, and it falls out to the throw below.
    case Method::runCommand:
        break;
    }
    throw DatabaseError(QStringLiteral("Missing collection"));
}

} // namespace marlox
