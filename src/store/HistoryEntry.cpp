/*
 * Hashes an entry over the same fields its equality compares, passing the seed from field to
 * field, so equal entries hash alike.
 */
#include "store/HistoryEntry.h"

#include "model/HashSupport.h"

namespace marlox {

size_t qHash(const HistoryEntry &entry, size_t seed)
{
    seed = qHashMulti(seed, entry.id);
    seed = qHashOptional(entry.connectionID, seed);
    seed = qHashMulti(seed, entry.sql, entry.startedAt, entry.durationMs.value_or(-1), entry.ok);
    seed = qHashOptional(entry.error, seed);
    return qHashOptional(entry.rowCount, seed);
}

} // namespace marlox
