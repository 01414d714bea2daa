#include "platform/SSHPrograms.h"

#include "platform/AppPaths.h"

namespace marlox {

SSHPrograms SSHPrograms::system()
{
    // The askpass script sits beside the local store, in the program's data folder.
    return {QStringLiteral("/usr/bin/ssh"), QStringLiteral("/usr/bin/ssh-keyscan"),
            QStringLiteral("/usr/bin/ssh-keygen"), QStringLiteral("/usr/bin/ssh-add"), AppPaths::dataFolder()};
}

} // namespace marlox
