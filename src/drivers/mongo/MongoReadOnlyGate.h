#pragma once

#include <bson/bson.h>

namespace marlox {

// What a read-only connection lets through besides the read methods: database commands
// that only read, and pipelines that write no collection. Write methods are refused by
// their method alone.
class MongoReadOnlyGate {
public:
    MongoReadOnlyGate() = delete;

    // A database command given to runCommand: known reading commands only, aggregate
    // without a writing stage.
    static bool allowsCommand(const bson_t &command);
    // An aggregate command document or pipeline: no $out or $merge stage anywhere in it.
    static bool allowsPipeline(const bson_t &pipeline);
};

} // namespace marlox
