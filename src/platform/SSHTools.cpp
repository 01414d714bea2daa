#include "platform/SSHTools.h"

#include <QStandardPaths>

namespace marlox {

SSHTools SSHTools::system()
{
    // The askpass script sits beside the local store, in the program's data folder.
    const QString dataFolder =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Marlox");
    return {QStringLiteral("/usr/bin/ssh"), QStringLiteral("/usr/bin/ssh-keyscan"),
            QStringLiteral("/usr/bin/ssh-keygen"), dataFolder};
}

} // namespace marlox
