#pragma once

#include "model/DatabaseError.h"

#include <mongoc/mongoc.h>

#include <memory>

namespace marlox {

// Owners for libmongoc handles, so that each is released on every path that made it.
template <typename T, void (*destroy)(T *)>
struct MongoHandleDeleter {
    void operator()(T *handle) const { destroy(handle); }
};
using MongoURIPtr = std::unique_ptr<mongoc_uri_t, MongoHandleDeleter<mongoc_uri_t, mongoc_uri_destroy>>;
using MongoCollectionPtr =
    std::unique_ptr<mongoc_collection_t, MongoHandleDeleter<mongoc_collection_t, mongoc_collection_destroy>>;
using MongoDatabasePtr =
    std::unique_ptr<mongoc_database_t, MongoHandleDeleter<mongoc_database_t, mongoc_database_destroy>>;
using MongoCursorPtr = std::unique_ptr<mongoc_cursor_t, MongoHandleDeleter<mongoc_cursor_t, mongoc_cursor_destroy>>;

// A failure the library reports: its message, and its numeric code in the SQLSTATE's
// place, marked as the engine's own code.
inline DatabaseError mongoError(const bson_error_t &error)
{
    DatabaseError failure(QString::fromUtf8(error.message));
    failure.sqlState = QString::number(error.code);
    failure.codeKind = DatabaseError::CodeKind::engineCode;
    return failure;
}

} // namespace marlox
