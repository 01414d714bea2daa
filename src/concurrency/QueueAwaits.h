#pragma once

namespace marlox {

// How many coroutines wait for a queue job to hand its outcome back, counting those whose
// resumption is posted but not yet handled. A process that ends with some left leaks
// their frames and whatever they hold; turning the event loop until none is left lets
// them finish.
int queueAwaitsPending();

} // namespace marlox
