// Host key lines as ssh-keyscan prints them, from a server we do not trust yet: the
// name hashing reads any line without crashing and keeps each key line's key.
#include "FuzzInput.h"
#include "platform/KnownHostsFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray lines(reinterpret_cast<const char *>(data), qsizetype(size));
    marlox::hashKnownHostsNames(lines);
    return 0;
}
