#include "app/ConnectionNavigation.h"

#include "app/AppModel.h"
#include "session/Session.h"

#include <algorithm>

namespace marlox {

QList<ConnectionConfig> inConnectionOrder(QList<ConnectionConfig> configs)
{
    // Canonical composition first, so that one name typed two ways sorts as one.
    const auto key = [](const ConnectionConfig &config) {
        return config.displayName().toLower().normalized(QString::NormalizationForm_C);
    };
    std::stable_sort(configs.begin(), configs.end(), [&](const ConnectionConfig &a, const ConnectionConfig &b) {
        if (a.favorite != b.favorite)
            return a.favorite;
        return key(a).toUcs4() < key(b).toUcs4();
    });
    return configs;
}

void selectAndConnect(AppModel &app, const QUuid &connectionID)
{
    app.setSelectedConnectionID(connectionID);
    if (Session *session = app.session(connectionID)) {
        // Not awaited: the outcome shows in the session's state.
        [[maybe_unused]] auto connecting = session->connect();
    }
}

} // namespace marlox
