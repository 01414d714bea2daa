#pragma once

#include "model/QueryResult.h"

#include <QElapsedTimer>
#include <QList>
#include <QString>

#include <bson/bson.h>

#include <memory>
#include <optional>

namespace marlox {

// One top-level field of a document as the grid shows it: its key, the name of its BSON
// type and its display text (absent is NULL). The display texts are the ones the shell
// command parser reads back, so a value copied from the grid into a command, or used by
// the row editor as an _id, addresses the same value.
struct MongoField {
    QString key;
    QString type;
    std::optional<QString> value;

    friend bool operator==(const MongoField &, const MongoField &) = default;
};
using MongoDocument = QList<MongoField>;

struct BsonDeleter {
    void operator()(bson_t *document) const { bson_destroy(document); }
};
using BsonPtr = std::unique_ptr<bson_t, BsonDeleter>;

// BSON to and from text, and documents to results: the conversions of the MongoDB
// driver that need no server.
class MongoDocuments {
public:
    MongoDocuments() = delete;

    // Canonical or relaxed Extended JSON; throws DatabaseError "Invalid JSON: " + reason.
    static BsonPtr bsonFrom(const QString &json);
    // The value under the iterator as relaxed Extended JSON, libbson's spacing kept.
    static QString jsonLiteral(const bson_iter_t &iterator);
    // The whole document as relaxed Extended JSON, "{}" when it cannot be written.
    static QString relaxedJSON(const bson_t *document);
    static MongoDocument fields(const bson_t *document);
    // A value as plain text: strings as they are, numbers in decimal, booleans as true or
    // false, documents and arrays as relaxed Extended JSON; nothing for null.
    static std::optional<QString> plainText(const bson_iter_t &iterator);
    // Indented with sorted keys; the input unchanged when it is no JSON.
    static QString pretty(const QString &json);
    // The shortest text that reads back as the same double: integral values keep ".0",
    // magnitudes below 1e-4 or above 2^53 take an exponent.
    static QString doubleText(double value);
    // Columns are the keys in the order first met, "_id" first; a column's type is the
    // first non-null type seen.
    static QueryResult result(const QString &statement, const QList<MongoDocument> &documents,
                              const QElapsedTimer &started, bool truncated);
};

} // namespace marlox
