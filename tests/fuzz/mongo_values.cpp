// The shape checks for values spliced into MongoDB shell commands: any cell text the
// user types must be answered, never crash or hang.
#include "FuzzInput.h"
#include "model/MongoValueText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = marlox::fuzz::text(data, size);
    marlox::isSingleShellDocument(text);
    marlox::isShellConstructor(text);
    marlox::isJsonStringLiteral(text);
    return 0;
}
